/*
 * Drives the device setup of SaverApp and LandscapeApp against a recording Direct3D object and
 * checks which calls reach it, with what arguments and in what order. A typical test shapes the
 * recorded adapter, lets Enumerate build the application's device list from it, selects a mode or
 * schedules failing calls, and then runs CreateDevice, ResetDevice or Run. The adapter has to be
 * complete before the enumeration, which ends by clearing the call log, so that later counts
 * belong to the step under test. Outcomes show as CreateDevice's codes (0 for a device, 1 without
 * the desktop mode, 2 without a device), log text, message boxes and recorded calls.
 */
#include "ShellFixture.h"

#include <gmock/gmock.h>

#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/MessageBox.h"
#include "shell/DeviceSetup.h"
#include "shell/LandscapeApp.h"

#include <cmath>

namespace {

// CreateRecording receives nothing but a UINT, so the fixture hands its recorder over through this
// pointer. SetUp sets it anew for each test, and it is valid only while that test's fixture lives.
RecordingDirect3D* currentDirect3D = nullptr;
// Each application releases the object it was given.
IDirect3D8* CreateRecording(UINT) {
    currentDirect3D->AddRef();
    return currentDirect3D;
}

class DeviceSetupTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        currentDirect3D = &d3d;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "DeviceSetupTest";
        // The result is not checked: once one test in the process has registered the name, later
        // registrations fail while the class stays usable. The assertion on the window below
        // covers a real failure.
        RegisterClassA(&windowClass);
        // A popup without a border has a client area as large as the window, so 600 by 400 is also
        // the back buffer size that the desktop cases expect.
        window = CreateWindowExA(0, "DeviceSetupTest", "test", WS_POPUP | WS_VISIBLE, 50, 50, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The texture manager outlives the test, so what it still holds is let go here, while the
        // recording object in d3d exists; the fixture's members are destroyed only after TearDown.
        Textures.ReleaseAll();
        ShellTest::TearDown();
    }

    // Enumerates the recording adapter (changed by the test before) into app.
    void Enumerate(SaverApp& app) {
        app.mainWindow = window;
        app.deviceList.createDirect3D = CreateRecording;
        ASSERT_EQ(app.deviceList.Create(), 0);
        // Drops the calls made by the enumeration itself. Without this, counts such as the single
        // GetDeviceCaps call, or checks on the first recorded call, would include them.
        d3d.ClearCalls();
    }

    // Returns the parameters of one CreateDevice call since the log was last cleared: attempt 0 is
    // the first try, attempt 1 the safe mode. A function with a return value cannot use ASSERT, so
    // a missing call is reported by EXPECT and zeroed parameters come back instead of an access
    // past the end.
    D3DPRESENT_PARAMETERS CreatedWith(size_t attempt = 0) const {
        const std::vector<RecordedCall> calls = d3d.CallsOf("CreateDevice");
        EXPECT_GT(calls.size(), attempt);
        return calls.size() > attempt ? calls[attempt].DataAs<D3DPRESENT_PARAMETERS>()
                                      : D3DPRESENT_PARAMETERS{};
    }
    DWORD BehaviourOf(size_t attempt = 0) const {
        // Argument 3 of CreateDevice holds the behaviour flags, after the adapter, the device type
        // and the focus window. The recorder keeps numbers as double, hence the cast; a missing
        // attempt throws from at().
        return static_cast<DWORD>(d3d.CallsOf("CreateDevice").at(attempt).args.at(3));
    }

    RecordingDirect3D d3d;
    HWND window = nullptr;
};

TEST_F(DeviceSetupTest, PresentParametersForEachCase) {
    struct Case {
        const char* name;
        bool development;
        int useDesktop;
        D3DFORMAT desktopFormat;
        UINT width, height;
        D3DFORMAT format;
        UINT backBuffers;
        BOOL windowed;
        D3DFORMAT depth; // D16 when the selected one does not match the back buffer
    };
    // Every case selects 1024 by 768 at 16 bits, and only the first one gets it. Full screen on
    // the desktop settings takes the window's 600 by 400 and the desktop's format, but a 24-bit
    // desktop falls back to R5G6B5. Development is windowed at 800 by 600, keeps even a 24-bit
    // format and ignores the desktop setting: the last case has it at 0 and still gets R8G8B8
    // rather than the selected mode.
    const Case cases[] = {
        {"selected mode", false, 0, D3DFMT_X8R8G8B8, 1024, 768, D3DFMT_R5G6B5, 1, FALSE, D3DFMT_D24X8},
        {"desktop", false, 1, D3DFMT_X8R8G8B8, 600, 400, D3DFMT_X8R8G8B8, 1, FALSE, D3DFMT_D24X8},
        {"24-bit desktop", false, 1, D3DFMT_R8G8B8, 600, 400, D3DFMT_R5G6B5, 1, FALSE, D3DFMT_D24X8},
        {"development", true, 1, D3DFMT_X8R8G8B8, 800, 600, D3DFMT_X8R8G8B8, 0, TRUE, D3DFMT_D24X8},
        {"development, 24 bits", true, 0, D3DFMT_R8G8B8, 800, 600, D3DFMT_R8G8B8, 0, TRUE, D3DFMT_D16},
    };
    for (const Case& c : cases) {
        d3d.adapters[0].desktopMode.Format = c.desktopFormat;
        // Puts the window back to its starting size, since the desktop cases read their expected
        // 600 by 400 from it and must not depend on what an earlier case did to it.
        SetWindowPos(window, nullptr, 50, 50, 600, 400, 0);
        SaverApp app;
        Enumerate(app);
        app.windowedDevelopment = c.development;
        app.settings.UseDesktopSettings = c.useDesktop;
        app.deviceList.SelectMode(1024, 768, 16, 0);
        ASSERT_EQ(app.CreateDevice(window), 0) << c.name;

        const D3DPRESENT_PARAMETERS p = CreatedWith();
        EXPECT_EQ(p.BackBufferWidth, c.width) << c.name;
        EXPECT_EQ(p.BackBufferHeight, c.height) << c.name;
        EXPECT_EQ(p.BackBufferFormat, c.format) << c.name;
        EXPECT_EQ(p.BackBufferCount, c.backBuffers) << c.name;
        EXPECT_EQ(p.Windowed, c.windowed) << c.name;
        EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD) << c.name;
        EXPECT_EQ(p.EnableAutoDepthStencil, TRUE) << c.name;
        EXPECT_EQ(p.AutoDepthStencilFormat, c.depth) << c.name;
        EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE) << c.name;
        // With no device window given, Direct3D presents to the focus window, so the check of
        // argument 2 below is what ties the device to the right window.
        EXPECT_EQ(p.hDeviceWindow, nullptr) << c.name;
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u) << c.name;
        ASSERT_EQ(d3d.CallsOf("CreateDevice").at(0).args.at(2),
                  static_cast<double>(reinterpret_cast<std::uintptr_t>(window)));
        d3d.ClearCalls();
        app.ReleaseDevice();
    }
}

TEST_F(DeviceSetupTest, WithoutTheDesktopModeOnlyTheDesktopSettingsFail) {
    LogInto();
    // The failure has to outlast the enumeration, so that CreateDevice still meets it when it asks
    // for the desktop format.
    d3d.FailCall("GetAdapterDisplayMode", D3DERR_NOTAVAILABLE, 0, -1);
    SaverApp app;
    app.loggingSwitch = true;
    app.log.Open((folder / "Saver_Log.txt").c_str());
    Enumerate(app);
    EXPECT_EQ(app.CreateDevice(window), 1);
    EXPECT_TRUE(d3d.CallsOf("CreateDevice").empty());
    EXPECT_EQ(app.device, nullptr);

    // The same application can try again after the failure: with the desktop settings off, the
    // missing desktop mode no longer stops the creation. No mode was selected, so the 640 comes
    // from the list's own default choice.
    app.settings.UseDesktopSettings = 0;
    EXPECT_EQ(app.CreateDevice(window), 0);
    EXPECT_EQ(CreatedWith().BackBufferWidth, 640u);
    // The log is closed before it is read, so that its text is in the file by then.
    app.log.Close();
    EXPECT_NE(ReadFile("Saver_Log.txt").find("Cant get Desktop DisplayMode!\n"), std::string::npos);
}

// With the first adapter unusable, the entry in use is adapter 1: every question about
// the adapter, the creation and the texture formats' probes go to that one.
TEST_F(DeviceSetupTest, TheDeviceAndItsTexturesUseTheEntrysAdapter) {
    RecordingAdapter small;
    D3DDISPLAYMODE tiny = small.modes.front();
    tiny.Width = 320;
    tiny.Height = 240;
    // An adapter whose one mode is 320 by 240 offers nothing usable. Inserted in front, it moves
    // the good adapter to ordinal 1, so code that passes a fixed 0 is caught by the argument check
    // in the loop.
    small.modes = {tiny};
    d3d.adapters.insert(d3d.adapters.begin(), small);
    SaverApp app;
    Enumerate(app);
    ASSERT_EQ(app.deviceList.Current().ordinal, 1u);
    ASSERT_EQ(app.CreateDevice(window), 0);
    std::vector<std::string> asked;
    for (const RecordedCall& call : d3d.Calls()) {
        // Keeps only calls on the Direct3D object itself: those on the device or its textures do
        // not start with an adapter number, and AddRef and Release take no argument, so at(0)
        // would throw for them.
        if (call.object != static_cast<IDirect3D8*>(&d3d) || call.method == "AddRef" ||
            call.method == "Release")
            continue;
        asked.push_back(call.method);
        EXPECT_EQ(call.args.at(0), 1.0) << call.text;
    }
    // Guards against an empty loop: the adapter check above proves something only if these queries
    // were really made. CheckDeviceFormat is the one that the texture formats' probes use.
    EXPECT_THAT(asked,
                ::testing::IsSupersetOf({"GetAdapterDisplayMode", "CheckDepthStencilMatch",
                                         "CheckDeviceMultiSampleType", "CreateDevice", "CheckDeviceFormat"}));
}

TEST_F(DeviceSetupTest, MultisamplingIsHonouredOrDropped) {
    d3d.adapters[0].multiSampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES};
    SaverApp app;
    Enumerate(app);
    app.settings.UseDesktopSettings = 0;
    app.deviceList.SelectMode(800, 600, 32, 4);
    ASSERT_EQ(app.CreateDevice(window), 0);
    EXPECT_EQ(CreatedWith().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    app.ReleaseDevice();

    SaverApp refused;
    Enumerate(refused);
    refused.settings.UseDesktopSettings = 0;
    refused.deviceList.SelectMode(800, 600, 32, 4);
    // Both refusals are scheduled after the enumeration and the selection, so the list still
    // offers 4 samples and only the checks made during creation fail. Each refusal costs just its
    // own feature: no multisampling for the first, D16 depth for the second, and the device is
    // still created.
    d3d.FailCall("CheckDeviceMultiSampleType", D3DERR_NOTAVAILABLE);
    d3d.FailCall("CheckDepthStencilMatch", D3DERR_NOTAVAILABLE);
    ASSERT_EQ(refused.CreateDevice(window), 0);
    EXPECT_EQ(CreatedWith().MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(CreatedWith().AutoDepthStencilFormat, D3DFMT_D16);
}

TEST_F(DeviceSetupTest, VertexProcessingFollowsBit0x40AndTheShaderVersion) {
    struct Case {
        DWORD devCaps, shaderVersion, behaviour;
    };
    // Hardware processing needs both bit 0x40 in DevCaps, which is
    // D3DDEVCAPS_TLVERTEXSYSTEMMEMORY, and a vertex shader version of at least 1.0. The third case
    // has the bit but version 0.0 and gets software; the last has version 1.1 and another
    // capability bit, and gets software too.
    const Case cases[] = {
        {D3DDEVCAPS_TLVERTEXSYSTEMMEMORY, D3DVS_VERSION(1, 1), D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVCAPS_TLVERTEXSYSTEMMEMORY, D3DVS_VERSION(1, 0), D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVCAPS_TLVERTEXSYSTEMMEMORY, D3DVS_VERSION(0, 0), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DVS_VERSION(1, 1), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const Case& c : cases) {
        d3d.adapters[0].caps.DevCaps = c.devCaps;
        d3d.adapters[0].caps.VertexShaderVersion = c.shaderVersion;
        SaverApp app;
        Enumerate(app);
        ASSERT_EQ(app.CreateDevice(window), 0);
        EXPECT_EQ(BehaviourOf(), c.behaviour) << std::hex << c.devCaps << " " << c.shaderVersion;
        app.ReleaseDevice();
    }
}

TEST_F(DeviceSetupTest, TheSafeModeAndItsFailure) {
    LogInto();
    // These capabilities and the 2-sample mode make the first attempt differ from the safe mode in
    // behaviour flags and multisampling, so the fallback shows in the recorded calls.
    d3d.adapters[0].caps.DevCaps = D3DDEVCAPS_TLVERTEXSYSTEMMEMORY;
    d3d.adapters[0].caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    d3d.adapters[0].multiSampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES};
    SaverApp app;
    app.loggingSwitch = true;
    app.log.Open((folder / "Saver_Log.txt").c_str());
    Enumerate(app);
    app.deviceList.SelectMode(800, 600, 32, 2);
    // Fails one call only: the first CreateDevice is refused and the safe mode succeeds, so the
    // application reports 0 as if nothing had happened.
    d3d.FailCall("CreateDevice", D3DERR_NOTAVAILABLE);
    ASSERT_EQ(app.CreateDevice(window), 0);
    ASSERT_NE(app.device, nullptr);

    const D3DPRESENT_PARAMETERS first = CreatedWith(0), safe = CreatedWith(1);
    EXPECT_EQ(first.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(BehaviourOf(0), D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(BehaviourOf(1), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // The safe mode replaces the size, format, depth and multisampling with fixed modest values,
    // whatever was selected (here 800 by 600 at 32 bits), and turns to software processing.
    // Windowing, swap effect and buffer count are carried over from the first attempt.
    EXPECT_EQ(safe.BackBufferWidth, 640u);
    EXPECT_EQ(safe.BackBufferHeight, 480u);
    EXPECT_EQ(safe.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(safe.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(safe.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(safe.Windowed, first.Windowed);
    EXPECT_EQ(safe.SwapEffect, first.SwapEffect);
    EXPECT_EQ(safe.BackBufferCount, first.BackBufferCount);
    app.ReleaseDevice();

    SaverApp none;
    none.loggingSwitch = true;
    Enumerate(none);
    // Two failures use up both the first attempt and the safe mode, which is the only way to code
    // 2 while a Direct3D object exists.
    d3d.FailCall("CreateDevice", D3DERR_NOTAVAILABLE, 0, 2);
    none.log.Open((folder / "None_Log.txt").c_str());
    EXPECT_EQ(none.CreateDevice(window), 2);
    EXPECT_EQ(none.device, nullptr);
    none.log.Close();
    app.log.Close();
    // Each search text spans several lines, so the messages must follow one another directly. Both
    // logs share the first line and part ways at the outcome of the safe mode.
    EXPECT_NE(ReadFile("None_Log.txt")
                  .find("Cant create HAL D3D_Device, try use safe mode.\n"
                        "Cant create any HAL D3D_Device!\n"),
              std::string::npos);
    EXPECT_NE(ReadFile("Saver_Log.txt")
                  .find("Cant create HAL D3D_Device, try use safe mode.\n"
                        "Create D3D_Device Complete\nInit D3D_Device Complete\n"),
              std::string::npos);
}

TEST_F(DeviceSetupTest, ARunWithoutADeviceShowsWhyAndEnds) {
    struct Case {
        const char* failing;
        int times;
        const char* box;
    };
    // One failed desktop query is enough to end the setup, while CreateDevice has to fail twice
    // because the safe mode retries it. Each path has its own box, matching codes 1 and 2.
    const Case cases[] = {
        {"GetAdapterDisplayMode", 1, "Error!: Cant get Desktop DisplayMode."},
        {"CreateDevice", 2, "Error!: Could not find any compatible Direct3D\ndevices."},
    };
    // Boxes are recorded rather than shown, since a real one would wait for a click. The previous
    // host is put back after the loop, because the setting is shared by the whole process.
    const MessageBoxHost previous = SetMessageBoxHost(RecordBoxes);
    for (const auto& [failing, times, box] : cases) {
        ClearRecordedBoxes();
        SaverApp app;
        Enumerate(app);
        app.mode = SaverMode::WindowedTest;
        // Scheduled after Enumerate, so that the enumeration's own queries cannot use up the
        // limited number of failures.
        d3d.FailCall(failing, D3DERR_NOTAVAILABLE, 0, times);
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(recordedBoxes, std::vector<std::string>{box});
        EXPECT_TRUE(app.errorShown);
        EXPECT_EQ(app.device, nullptr);
        EXPECT_TRUE(d3d.CallsOf("Present").empty()) << "no frame is run";
        app.ReleaseDevice();
    }
    SetMessageBoxHost(previous);

    SaverApp released;
    // ReleaseDevice also gives up the Direct3D object that Enumerate obtained, so a new creation
    // needs a new enumeration first. Without one it reports the same code as a refused device.
    Enumerate(released);
    released.ReleaseDevice();
    EXPECT_EQ(released.CreateDevice(window), 2) << "no Direct3D object left";
}

TEST(GammaRamp, Values) {
    struct Case {
        int gamma;
        WORD first, second, top;
    };
    // Up to 100 the ramp starts at 0 and gamma sets its slope: at 50 each entry adds 156, so entry
    // 255 is 255 * 156 = 39780. Above 100 the start is raised and the slope reduced so that the
    // top stays at 65355: at 150 it starts at 19200 and adds 181 per entry, and 19200 + 255 * 181
    // = 65355.
    const Case cases[] = {
        {100, 0, 256, 65280},   {10, 0, 76, 19380},         {50, 0, 156, 39780},
        {101, 585, 839, 65355}, {200, 38325, 38431, 65355}, {150, 19200, 19381, 65355},
    };
    for (const Case& c : cases) {
        const D3DGAMMARAMP ramp = GammaRamp(c.gamma);
        EXPECT_EQ(ramp.red[0], c.first) << c.gamma;
        EXPECT_EQ(ramp.red[1], c.second) << c.gamma;
        EXPECT_EQ(ramp.red[255], c.top) << c.gamma;
        EXPECT_EQ(std::memcmp(ramp.red, ramp.green, sizeof ramp.red), 0);
        EXPECT_EQ(std::memcmp(ramp.red, ramp.blue, sizeof ramp.red), 0);
    }
}

TEST_F(DeviceSetupTest, CreationSetsTheRampAndThenTheHooks) {
    // Replaces both creation hooks with ones that only note their names, so the order in which
    // CreateDevice runs them can be read afterwards. Returning 0 reports success.
    class HookedApp : public SaverApp {
    public:
        int SetDeviceState(IDirect3DDevice8*) override {
            order.push_back("SetDeviceState");
            return 0;
        }
        int ShowLoadingScreen(IDirect3DDevice8*) override {
            order.push_back("ShowLoadingScreen");
            return 0;
        }
        std::vector<std::string> order;
    } app;
    Enumerate(app);
    app.settings.GmCntrl = 150;
    ASSERT_EQ(app.CreateDevice(window), 0);
    const std::vector<RecordedCall> ramps = d3d.CallsOf("SetGammaRamp");
    ASSERT_EQ(ramps.size(), 1u);
    EXPECT_EQ(ramps[0].args.at(0), static_cast<double>(D3DSGR_CALIBRATE));
    const D3DGAMMARAMP expected = GammaRamp(150);
    // The ramp is made of WORD arrays without padding, so comparing its bytes compares its values.
    EXPECT_EQ(std::memcmp(ramps[0].data.data(), &expected, sizeof expected), 0);
    EXPECT_EQ(app.order, (std::vector<std::string>{"SetDeviceState", "ShowLoadingScreen"}));
}

// The state calls of a hook, without the matrices, material and light (checked apart).
std::vector<std::string> StateCalls(const RecordingDirect3D& d3d) {
    std::vector<std::string> texts;
    for (const RecordedCall& call : d3d.Calls())
        if (call.method == "SetRenderState" || call.method == "SetTextureStageState" ||
            call.method == "LightEnable")
            texts.push_back(call.text);
    return texts;
}

TEST_F(DeviceSetupTest, TheLandscapeDeviceState) {
    LandscapeApp app;
    IDirect3DDevice8* device = d3d.CreateTestDevice(800, 600);
    d3d.ClearCalls();
    EXPECT_EQ(app.SetDeviceState(device), 0);

    // The order and the repeats are part of the expectation, because the last write to a state is
    // the one that holds. State 137, for example, goes to 0, to 1 around the light setup and back
    // to 0 at the end, and state 7 goes from 1 to 0.
    const std::vector<std::string> expected = {
        "SetRenderState(19, 5)",          "SetRenderState(20, 2)",          "SetTextureStageState(1, 11, 0)",
        "SetRenderState(36, 0)",          "SetRenderState(37, 0x45098000)", "SetRenderState(140, 0)",
        "SetRenderState(35, 3)",          "SetRenderState(34, 0xFFA0A0A0)", "SetTextureStageState(0, 1, 4)",
        "SetTextureStageState(0, 2, 2)",  "SetTextureStageState(0, 3, 0)",  "SetTextureStageState(0, 4, 3)",
        "SetTextureStageState(0, 6, 0)",  "SetTextureStageState(1, 1, 4)",  "SetTextureStageState(1, 2, 2)",
        "SetTextureStageState(1, 3, 1)",  "SetTextureStageState(1, 4, 1)",  "SetRenderState(24, 48)",
        "SetRenderState(25, 7)",          "SetTextureStageState(0, 17, 2)", "SetTextureStageState(0, 18, 2)",
        "SetTextureStageState(0, 16, 2)", "SetTextureStageState(0, 13, 1)", "SetTextureStageState(0, 14, 1)",
        "SetTextureStageState(1, 17, 2)", "SetTextureStageState(1, 18, 2)", "SetTextureStageState(1, 16, 2)",
        "SetTextureStageState(1, 13, 1)", "SetTextureStageState(1, 14, 1)", "SetRenderState(26, 1)",
        "SetRenderState(29, 0)",          "SetRenderState(143, 1)",         "SetRenderState(9, 2)",
        "SetRenderState(7, 1)",           "SetRenderState(137, 0)",         "LightEnable(0, 1)",
        "SetRenderState(137, 1)",         "SetTextureStageState(0, 17, 2)", "SetTextureStageState(0, 16, 2)",
        "SetTextureStageState(1, 17, 2)", "SetTextureStageState(1, 16, 2)", "SetTextureStageState(2, 17, 2)",
        "SetTextureStageState(2, 16, 2)", "SetTextureStageState(3, 17, 2)", "SetTextureStageState(3, 16, 2)",
        "SetRenderState(7, 0)",           "SetRenderState(137, 0)",
    };
    EXPECT_EQ(StateCalls(d3d), expected);

    const D3DMATERIAL8 material = d3d.CallsOf("SetMaterial").at(0).DataAs<D3DMATERIAL8>();
    EXPECT_FLOAT_EQ(material.Ambient.r, 0.85f);
    EXPECT_FLOAT_EQ(material.Specular.g, 0.8f);
    EXPECT_FLOAT_EQ(material.Emissive.b, 0.0f);
    EXPECT_FLOAT_EQ(material.Power, 25.0f);

    const D3DLIGHT8 light = d3d.CallsOf("SetLight").at(0).DataAs<D3DLIGHT8>();
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    // The direction has unit length and points 20 degrees downwards, halfway between x and z: y is
    // -sin(20°), and x and z are both cos(20°) * sin(45°) = 0.664463.
    EXPECT_NEAR(light.Direction.x, 0.6644630f, 1e-6f);
    EXPECT_NEAR(light.Direction.y, -0.3420201f, 1e-6f);
    EXPECT_NEAR(light.Direction.z, 0.6644630f, 1e-6f);
    EXPECT_FLOAT_EQ(light.Range, 250.0f);
    EXPECT_FLOAT_EQ(light.Attenuation2, 0.0001f);

    const std::vector<RecordedCall> transforms = d3d.CallsOf("SetTransform");
    // Only the world and projection matrices are set here; the view is left to the per-frame
    // update.
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[0].args.at(0), static_cast<double>(D3DTS_WORLD));
    const D3DMATRIX projection = transforms[1].DataAs<D3DMATRIX>();
    EXPECT_EQ(transforms[1].args.at(0), static_cast<double>(D3DTS_PROJECTION));
    // The half angles are 27 and 22 degrees in radians, so the view spans 54 by 44 degrees. With
    // the near plane at 0.05 and the far plane at 300, _33 is far / (far - near) and _43 is that
    // value times -near.
    EXPECT_NEAR(projection._11, 1.0f / std::tan(0.4712389f), 1e-5f);
    EXPECT_NEAR(projection._22, 1.0f / std::tan(0.38397245f), 1e-5f);
    EXPECT_NEAR(projection._33, 300.0f / 299.95f, 1e-6f);
    EXPECT_EQ(projection._34, 1.0f);
    EXPECT_NEAR(projection._43, -0.05f * 300.0f / 299.95f, 1e-6f);
    EXPECT_EQ(projection._44, 1.0f) << "the identity's 1 stays";
}

TEST_F(DeviceSetupTest, TheBaseDeviceStateAndFrame) {
    SaverApp app;
    IDirect3DDevice8* device = d3d.CreateTestDevice(800, 600);
    d3d.ClearCalls();
    app.SetDeviceState(device);
    EXPECT_EQ(StateCalls(d3d),
              (std::vector<std::string>{"SetRenderState(19, 5)", "SetRenderState(20, 2)",
                                        "SetRenderState(24, 32)", "SetRenderState(25, 7)",
                                        "SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)",
                                        "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 17, 2)",
                                        "SetTextureStageState(0, 16, 2)", "SetTextureStageState(0, 13, 1)",
                                        "SetTextureStageState(0, 14, 1)", "SetRenderState(26, 1)",
                                        "SetRenderState(7, 1)", "SetRenderState(137, 0)"}));
    const D3DMATRIX projection = d3d.CallsOf("SetTransform").at(1).DataAs<D3DMATRIX>();
    EXPECT_NEAR(projection._11, 1.0f / std::tan(13.5f), 1e-4f);
    EXPECT_EQ(projection._33, 1.0f);
    EXPECT_EQ(projection._43, 0.0f);
    EXPECT_FLOAT_EQ(d3d.CallsOf("SetMaterial").at(0).DataAs<D3DMATERIAL8>().Power, 50.0f);

    d3d.ClearCalls();
    app.UpdateFrame(device, 16.0f);
    app.RenderFrame(device);
    std::vector<std::string> methods;
    for (const RecordedCall& call : d3d.Calls())
        methods.push_back(call.method);
    // The view, then a cleared frame with the overlay drawn inside the scene.
    ASSERT_GE(methods.size(), 5u);
    EXPECT_EQ(methods[0], "SetTransform");
    EXPECT_EQ(methods[1], "Clear");
    EXPECT_EQ(methods[2], "BeginScene");
    EXPECT_EQ(methods[methods.size() - 2], "EndScene");
    EXPECT_EQ(methods.back(), "Present");
    // Only the start of the text is compared, so anything the recorder writes after the arguments
    // does not matter.
    EXPECT_EQ(d3d.CallsOf("Clear").at(0).text.find("Clear(0, NULL, 3, 0xFF0000FF, 1, 0)"), 0u);
}

TEST_F(DeviceSetupTest, AResetReleasesAndRecreatesTheTargets) {
    LandscapeApp app;
    Enumerate(app);
    ASSERT_EQ(app.CreateDevice(window), 0);
    // Direct3D 8 keeps render targets in the default pool, and a Reset fails while such a resource
    // is still held. They therefore have to be released before it and created again after it.
    const TextureRecord target = Textures.CreateEmpty(256, 256, TextureKind::RenderTarget, false);
    IDirect3DTexture8* before = Textures.GetTexture(target);
    ASSERT_NE(before, nullptr);
    // The last draw of a frame may leave a target on a stage, which holds it too.
    Textures.Bind(0, target);
    d3d.ClearCalls();

    ASSERT_EQ(app.ResetDevice(), D3D_OK);
    // The old pointer is used after its last Release, which relies on the recording texture
    // staying readable for the rest of the test.
    EXPECT_TRUE(static_cast<RecordingTexture*>(before)->Released()) << "released before the Reset";
    std::vector<std::string> methods;
    for (const RecordedCall& call : d3d.Calls())
        methods.push_back(call.method);
    ASSERT_GE(methods.size(), 3u + TextureManager::kMaxStages);
    // Every stage is unbound first, whether or not something was bound there, since a texture left
    // on a stage keeps a reference that would hold up the Reset.
    for (int stage = 0; stage < TextureManager::kMaxStages; ++stage)
        EXPECT_EQ(d3d.Calls()[stage].text, "SetTexture(" + std::to_string(stage) + ", NULL)");
    // With the unbinding calls removed, index 0 is the Reset and the recreation order can be read
    // from there.
    methods.erase(methods.begin(), methods.begin() + TextureManager::kMaxStages);
    EXPECT_EQ(methods[0], "Reset");
    EXPECT_EQ(std::memcmp(d3d.CallsOf("Reset").at(0).data.data(), &app.presentParameters,
                          sizeof app.presentParameters),
              0);
    EXPECT_EQ(methods[1], "CreateTexture");
    EXPECT_EQ(methods[2], "SetRenderState") << "the device state follows";
    // The record stays valid across the Reset: the same one now leads to the newly created
    // texture, so its holders need not be told.
    EXPECT_NE(Textures.GetTexture(target), nullptr);

    d3d.ClearCalls();
    // After a failed Reset the device is not usable, so neither textures nor states may be
    // touched. The targets stay released until a later ResetDevice succeeds and brings them back.
    d3d.FailCall("Reset", D3DERR_DEVICELOST);
    EXPECT_EQ(app.ResetDevice(), D3DERR_DEVICELOST);
    EXPECT_TRUE(d3d.CallsOf("CreateTexture").empty());
    EXPECT_TRUE(d3d.CallsOf("SetRenderState").empty());
    EXPECT_EQ(app.ResetDevice(), D3D_OK) << "the next try succeeds";
    EXPECT_NE(Textures.GetTexture(target), nullptr);
}

// An application that notes when the show's own device objects go and come back, and how
// many Resets the device had seen by then.
class DeviceObjectsApp : public SaverApp {
public:
    explicit DeviceObjectsApp(const RecordingDirect3D& d3d) : d3d(d3d) {
        deviceList.createDirect3D = TestDirect3D;
    }
    void InvalidateDeviceObjects() override { Note("invalidate"); }
    void RestoreDeviceObjects(IDirect3DDevice8* restored) override {
        // Checks that the application's own device member and the one passed to the hook are the
        // same object, so an override may use either.
        Note(restored == device ? "restore" : "restore on another device");
    }
    void Note(const std::string& what) {
        // Failed Resets count too, so the number tells on which side of a given attempt the hook
        // ran. The count starts at the last clearing of the log, which Enumerate does.
        notes.push_back(what + " after " + std::to_string(d3d.CallsOf("Reset").size()));
    }

    const RecordingDirect3D& d3d;
    std::vector<std::string> notes;
};

TEST_F(DeviceSetupTest, TheShowsOwnDeviceObjectsGoBeforeAResetAndComeBackAfterASuccessfulOne) {
    DeviceObjectsApp app(d3d);
    Enumerate(app);
    ASSERT_EQ(app.CreateDevice(window), 0);
    d3d.FailCall("Reset", D3DERR_DEVICELOST);
    EXPECT_EQ(app.ResetDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(app.notes, std::vector<std::string>{"invalidate after 0"})
        << "nothing comes back without a device";
    EXPECT_EQ(app.ResetDevice(), D3D_OK);
    // The second try invalidates again although nothing was restored in between, so an override of
    // InvalidateDeviceObjects has to cope with objects that are already gone. The missing entry
    // before the first Reset also shows that CreateDevice does not call RestoreDeviceObjects.
    EXPECT_EQ(app.notes,
              (std::vector<std::string>{"invalidate after 0", "invalidate after 1", "restore after 2"}));
}

TEST_F(DeviceSetupTest, TheCapabilityHookAsksTheAdaptersCaps) {
    LandscapeApp app;
    // Asked before Enumerate, the hook has no object to query and returns a plain failure instead
    // of using a null pointer.
    EXPECT_EQ(app.CheckDeviceCaps(), E_FAIL) << "no Direct3D object yet";
    Enumerate(app);
    EXPECT_EQ(app.CheckDeviceCaps(), D3D_OK);
    ASSERT_EQ(d3d.CallsOf("GetDeviceCaps").size(), 1u);
    d3d.FailCall("GetDeviceCaps", D3DERR_INVALIDCALL);
    // The error of the query is handed on unchanged, so a caller can tell it from the E_FAIL of a
    // missing object.
    EXPECT_EQ(app.CheckDeviceCaps(), D3DERR_INVALIDCALL);
}

} // namespace
