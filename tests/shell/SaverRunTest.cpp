/*
 * Runs the saver's frame loop, its interruption and its shutdown against a recording Direct3D
 * device and a clock the tests control. Some tests call StepFrame, Interrupt or Shutdown directly
 * on the app that SetUp prepares; others go through a command line, Startup and then Dispatch, as
 * a whole run does. The app notes each hook it calls, so the order of the work can be compared as
 * a list. Injected device failures and messages sent from the update hook steer the loop into its
 * less common paths.
 */
#include "ShellFixture.h"

#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/MessageBox.h"

namespace {

// FakeClock is a plain function, so its state is kept here; SetUp sets both back to zero for each
// test.
DWORD fakeNow = 0;
int fakeStep = 0;

// Each reading moves the fake clock on by fakeStep milliseconds.
DWORD FakeClock() {
    // The reading is taken before the step is added: from 1016 with step 1, the first call gives
    // 1016 and the second 1017.
    const DWORD now = fakeNow;
    fakeNow += static_cast<DWORD>(fakeStep);
    return now;
}

class SaverRunTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fakeNow = 0;
        fakeStep = 0;
        // With the clock and a device in place, StepFrame can run without Startup or Dispatch.
        app.clock = FakeClock;
        app.device = d3d.CreateTestDevice(640, 480);
    }

    std::vector<std::string> Calls(const std::string& method) const {
        std::vector<std::string> texts;
        for (const RecordedCall& call : d3d.CallsOf(method))
            texts.push_back(call.text);
        return texts;
    }

    RecordingDirect3D d3d;
    RecordingApp app;
};

TEST_F(SaverRunTest, FrameStepHandsTheElapsedTimeToTheHooks) {
    app.lastFrameTime = 1000.0;
    fakeNow = 1016;
    fakeStep = 1;
    EXPECT_EQ(app.StepFrame(), S_OK);
    // The first reading sets the elapsed time: 1016 - 1000 = 16. The second becomes the start of
    // the next frame.
    EXPECT_EQ(app.elapsed, std::vector<float>{16.0f});
    EXPECT_EQ(app.lastFrameTime, 1017.0) << "the second reading";
    EXPECT_EQ(app.hooks, (std::vector<std::string>{"UpdateFrame", "RenderFrame"}));
    EXPECT_EQ(app.frameParity, 0);
    EXPECT_EQ(app.frameCounter, 1);
    app.StepFrame();
    EXPECT_EQ(app.frameParity, 1);
    EXPECT_EQ(app.frameCounter, 2);
}

TEST_F(SaverRunTest, ElapsedTimeNeverGoesBackAndKeepsMillisecondsAfterLongUptimes) {
    struct Case {
        double last;
        DWORD now;
        float elapsed;
    };
    // The first case is the 32-bit millisecond counter wrapping round, where the difference is
    // negative and 0 is passed on. A float cannot hold 16777217, and near 1073741824 its values
    // lie 128 apart, so the times must be subtracted as doubles before the result is narrowed.
    for (const Case& c : {Case{4294967290.0, 5, 0.0f}, Case{16777216.0, 16777217, 1.0f},
                          Case{1073741824.0, 1073741827, 3.0f}, Case{500.0, 500, 0.0f}}) {
        app.elapsed.clear();
        app.lastFrameTime = c.last;
        fakeNow = c.now;
        app.StepFrame();
        EXPECT_EQ(app.elapsed, std::vector<float>{c.elapsed}) << c.last << " to " << c.now;
    }
}

TEST_F(SaverRunTest, NoDeviceNoFrame) {
    app.device = nullptr;
    EXPECT_EQ(app.StepFrame(), E_FAIL);
    EXPECT_TRUE(app.hooks.empty());
}

TEST_F(SaverRunTest, ALostDeviceIsWaitedOutWithoutDrawing) {
    // Three checks fail and the fourth succeeds. While the device is lost there must be no hooks,
    // no counted frame and no Reset, since D3DERR_DEVICELOST means a reset is not yet possible.
    d3d.FailCall("TestCooperativeLevel", D3DERR_DEVICELOST, 0, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app.StepFrame(), D3DERR_DEVICELOST);
    EXPECT_TRUE(app.hooks.empty());
    EXPECT_EQ(app.frameCounter, 0);
    EXPECT_TRUE(d3d.CallsOf("Reset").empty());
    EXPECT_EQ(app.StepFrame(), S_OK);
    EXPECT_EQ(app.frameCounter, 1);
}

TEST_F(SaverRunTest, ADeviceThatCanBeResetIsResetAndItsStateSetAgain) {
    LogInto();
    app.ReadHiddenSwitches();
    app.log.enabled = true;
    app.log.Open((folder / "Saver_Log.txt").c_str());
    app.presentParameters = d3d.LastDevice()->Parameters();
    // Differs from the 640 the device was made with, so the check on the last Reset shows that the
    // app's own parameters were passed.
    app.presentParameters.BackBufferWidth = 800;
    app.frameParity = 0;
    // The device asks for a reset three times and refuses the first two, so the third step
    // restores it and the fourth draws.
    d3d.FailCall("TestCooperativeLevel", D3DERR_DEVICENOTRESET, 0, 3);
    d3d.FailCall("Reset", D3DERR_INVALIDCALL, 0, 2);
    fakeNow = 5000;

    EXPECT_EQ(app.StepFrame(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(app.StepFrame(), D3DERR_DEVICENOTRESET);
    EXPECT_TRUE(app.hooks.empty()) << "no state while Reset is refused";
    // The step that restores the device draws nothing and still returns the device's answer, so a
    // caller cannot take it for a finished frame.
    EXPECT_EQ(app.StepFrame(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(app.hooks, std::vector<std::string>{"SetDeviceState"});
    EXPECT_EQ(app.frameParity, 1);
    // The clock is read again after the reset, so the time spent waiting does not reach the next
    // frame as elapsed time.
    EXPECT_EQ(app.lastFrameTime, 5000.0);
    const std::vector<RecordedCall> resets = d3d.CallsOf("Reset");
    ASSERT_EQ(resets.size(), 3u);
    EXPECT_EQ(resets.back().DataAs<D3DPRESENT_PARAMETERS>().BackBufferWidth, 800u);

    EXPECT_EQ(app.StepFrame(), S_OK);
    EXPECT_EQ(app.frameCounter, 1);
    app.log.Close();
    // Each line appears once although three steps went through the lost device.
    EXPECT_EQ(ReadFile("Saver_Log.txt"), "Log started\n\nDevice was lost.\nTry to restore.\nRestore state to "
                                         "complete.\n\n\nLog finished\n");
}

TEST_F(SaverRunTest, InterruptIgnoresActivityOutsideTheSaverModes) {
    // In these modes activity must neither end the program nor touch the device.
    for (SaverMode mode : {SaverMode::Preview, SaverMode::Configure, SaverMode::ChangePassword}) {
        app.mode = mode;
        EXPECT_EQ(app.Interrupt(), 0);
        EXPECT_FALSE(app.shutDown);
        EXPECT_NE(app.device, nullptr);
    }
}

int verifyCalls = 0;
BOOL verifyAnswer = FALSE;

// Stands in for the password dialog: counts how often it is asked and gives the answer the test
// has set.
BOOL FakeVerifier(HWND) {
    ++verifyCalls;
    return verifyAnswer;
}

TEST_F(SaverRunTest, WindowsNinetyFivePasswordIsAskedInFullScreenOnly) {
    verifyCalls = 0;
    verifyAnswer = FALSE;
    app.mode = SaverMode::FullScreen;
    app.windows9x = 1;
    app.passwordFunction = FakeVerifier;
    // Starts above zero to show that a refused password clears it; the next mouse movement then
    // counts at once.
    app.mouseMoveAllowance = 12;
    app.frameParity = 0;
    fakeNow = 7000;
    // Makes the cursor visible first, so finding it hidden afterwards is the work of Interrupt.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));

    EXPECT_EQ(app.Interrupt(), 0);
    EXPECT_EQ(verifyCalls, 1);
    EXPECT_FALSE(app.shutDown);
    EXPECT_EQ(app.mouseMoveAllowance, 0);
    EXPECT_EQ(app.frameParity, 1);
    // Restarting the frame time keeps the time spent in the dialog out of the animation.
    EXPECT_EQ(app.lastFrameTime, 7000.0);
    EXPECT_FALSE(windows.cursorVisible);
    // Parity 0 takes one Present and becomes 1; the later request starts at parity 1 and adds
    // none.
    EXPECT_EQ(d3d.CallsOf("Present").size(), 1u) << "the drawn frame is shown before asking";

    app.settings.ExitOnMouseMove = 1;
    EXPECT_EQ(app.WindowProc(nullptr, WM_MOUSEMOVE, 0, 0), 0) << "the next movement asks again";
    EXPECT_EQ(verifyCalls, 2);
    EXPECT_EQ(d3d.CallsOf("Present").size(), 1u) << "parity 1: nothing more to show";

    verifyAnswer = TRUE;
    EXPECT_EQ(app.Interrupt(), 1);
    EXPECT_TRUE(app.shutDown);

    RecordingApp test;
    test.mode = SaverMode::WindowedTest;
    test.windows9x = 1;
    test.passwordFunction = FakeVerifier;
    EXPECT_EQ(test.Interrupt(), 1);
    // Still 3: the windowed test ends at once without asking, though it has the same password
    // function.
    EXPECT_EQ(verifyCalls, 3);
}

TEST_F(SaverRunTest, ShutdownTakesEverythingDownOnceInOrder) {
    CommandLine("fernmoor /t");
    LogInto();
    app.Startup(nullptr);
    app.device = d3d.CreateTestDevice(640, 480);
    SetTimer(app.mainWindow, SaverApp::kFpsTimer, 1000, nullptr);
    // Kept because Shutdown clears app.device; the recorded device can still be read afterwards.
    RecordingDevice* device = d3d.LastDevice();
    app.Shutdown();
    // The second call must change nothing: the hooks and the gamma ramp below are each recorded
    // for one shutdown.
    app.Shutdown();
    EXPECT_EQ(app.hooks,
              (std::vector<std::string>{"SetDefaults", "CheckDeviceCaps", "StopSound", "Cleanup"}));
    const D3DGAMMARAMP& ramp = device->GammaRamp();
    for (int i = 0; i < 256; ++i) {
        // The straight ramp, with the level in the high byte: level 255 gives 65280.
        ASSERT_EQ(ramp.red[i], 256 * i);
        ASSERT_EQ(ramp.green[i], 256 * i);
        ASSERT_EQ(ramp.blue[i], 256 * i);
    }
    EXPECT_EQ(Calls("SetGammaRamp").size(), 1u);
    EXPECT_EQ(app.device, nullptr);
    EXPECT_TRUE(app.quit);
    EXPECT_FALSE(app.log.IsOpen());
    // KillTimer finds nothing to stop, so Shutdown had already removed the timer set above.
    EXPECT_FALSE(KillTimer(app.mainWindow, SaverApp::kFpsTimer));
    EXPECT_EQ(ReadFile("Saver_Log.txt"),
              DEVICE_LIST_LOG_START "Create Saver Window complete\n\nLog finished\n");
}

TEST_F(SaverRunTest, TestModeRunsFramesUntilItsWindowClosesThenShutsDown) {
    CommandLine("fernmoor /t");
    LogInto();
    fakeStep = 4;
    app.onUpdate = [](RecordingApp& a) {
        // The counter is 2 during the third update. The posted message waits until that frame is
        // finished, hence three update and render pairs in the list below.
        if (a.frameCounter == 2) PostMessageA(a.mainWindow, WM_CLOSE, 0, 0);
    };
    app.Startup(nullptr);
    EXPECT_EQ(app.Dispatch(), 0);
    EXPECT_EQ(app.hooks, (std::vector<std::string>{"SetDefaults", "CheckDeviceCaps", "ReadExtraSettings",
                                                   "SetDeviceState", "ShowLoadingScreen", "LoadScene",
                                                   "AfterSceneLoad", "StartSound", "UpdateFrame",
                                                   "RenderFrame", "UpdateFrame", "RenderFrame", "UpdateFrame",
                                                   "RenderFrame", "StopSound", "Cleanup"}));
    // The loop start takes one reading and the first frame the next, one step of 4 later.
    EXPECT_EQ(app.elapsed.front(), 4.0f) << "the first frame counts from the start of the loop";
    EXPECT_FALSE(IsWindow(app.mainWindow));
    EXPECT_EQ(ReadFile("Saver_Log.txt"), DEVICE_LIST_LOG_START
              "Create Saver Window complete\nCreate D3D_Device Complete\nInit D3D_Device "
              "Complete\nLoad Digit textures complete\nAll Data Was Loaded.\n\nLog finished\n");
}

TEST_F(SaverRunTest, ADeviceThatCannotBeMadeEndsTheRunWithItsErrorBox) {
    struct Case {
        const char* failing;
        const char* box;
    };
    for (const Case& c :
         {Case{"GetAdapterDisplayMode", "Error!: Cant get Desktop DisplayMode."},
          Case{"CreateDevice", "Error!: Could not find any compatible Direct3D\ndevices."}}) {
        ResetWindowState();
        ClearRecordedBoxes();
        const MessageBoxHost previous = SetMessageBoxHost(RecordBoxes);
        CommandLine("fernmoor /s");
        RecordingDirect3D own;
        // Startup and Dispatch get this object as their Direct3D, so each case has its own calls
        // and failures.
        testDirect3D = &own;
        RecordingApp failing;
        failing.Startup(nullptr);
        ASSERT_TRUE(failing.mayRun);
        // Set after Startup, so the device listing there succeeds and the failure meets Dispatch.
        // The count -1 makes every call fail, leaving no fallback that could work.
        own.FailCall(c.failing, D3DERR_NOTAVAILABLE, 0, -1);
        // A failed start still returns 0; the error shows in the box and in the flags checked
        // below.
        EXPECT_EQ(failing.Dispatch(), 0);
        SetMessageBoxHost(previous);
        EXPECT_EQ(recordedBoxes, std::vector<std::string>{c.box});
        EXPECT_EQ(recordedBoxTypes, std::vector<UINT>{MB_ICONERROR});
        EXPECT_TRUE(failing.errorShown);
        EXPECT_TRUE(failing.shutDown);
        EXPECT_EQ(std::count(failing.hooks.begin(), failing.hooks.end(), "LoadScene"), 0);
        EXPECT_EQ(std::count(failing.hooks.begin(), failing.hooks.end(), "UpdateFrame"), 0);
        EXPECT_FALSE(IsWindow(failing.mainWindow));
    }
}

TEST_F(SaverRunTest, FullScreenEndsOnAKey) {
    CommandLine("fernmoor /s");
    app.onUpdate = [](RecordingApp& a) {
        // The key arrives during the second update. That frame is still completed, so the counter
        // ends at 2.
        if (a.frameCounter == 1) DeliverNativeMessage(a.mainWindow, WM_KEYDOWN, 'Q', 0);
    };
    app.Startup(nullptr);
    EXPECT_EQ(app.Dispatch(), 0);
    EXPECT_TRUE(app.shutDown);
    EXPECT_EQ(app.frameCounter, 2);
    EXPECT_EQ(app.device, nullptr);
}

TEST_F(SaverRunTest, ChangePasswordDoesNothingHere) {
    CommandLine("fernmoor /a 77");
    app.Startup(nullptr);
    // The number after /a is taken as the parent window's handle.
    EXPECT_EQ(app.parentWindow, Foreign(77));
    EXPECT_EQ(app.Dispatch(), 0);
    EXPECT_TRUE(windows.windows.empty());
    // The two hooks are those of Startup; Dispatch adds none and opens no window.
    EXPECT_EQ(app.hooks, (std::vector<std::string>{"SetDefaults", "CheckDeviceCaps"}));
}

} // namespace
