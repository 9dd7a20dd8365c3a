// A clean process state for shell tests: the memory window system, an empty registry
// in a temporary folder, a command line, and an application that records its hooks.
#pragma once

#include "RecordedBoxes.h"

#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/MemoryWindowSystem.h"
#include "platform/win32/Process.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Window.h"
#include "shell/SaverApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A log's first lines once the device list has been made.
#define DEVICE_LIST_LOG_START "Log started\n\n\xD1reate D3D complete\nEnumerate Device List complete\n"

// The Direct3D that the applications of a test enumerate.
inline RecordingDirect3D* testDirect3D = nullptr;

// The argument is ignored. The pointer is the one ShellTest sets for the length of a test, so
// outside a test this returns null.
inline IDirect3D8* TestDirect3D(UINT) {
    return testDirect3D;
}

// The hooks push their own name onto one list, so a test can compare the order in which the base
// class calls them. They report success and do no work; only DefaultWindowMessage goes on to the
// base class.
class RecordingApp : public SaverApp {
public:
    // Set in the constructor so that the device list cannot be made through another creator first.
    RecordingApp() { deviceList.createDirect3D = TestDirect3D; }

    void SetDefaults() override { hooks.push_back("SetDefaults"); }
    void ReadExtraSettings() override { hooks.push_back("ReadExtraSettings"); }
    void WriteExtraSettings() override { hooks.push_back("WriteExtraSettings"); }
    void ResetExtraSettings() override { hooks.push_back("ResetExtraSettings"); }
    void InitExtraControls(HWND) override { hooks.push_back("InitExtraControls"); }
    int ExtraControlMessage(HWND, UINT, WPARAM, LPARAM) override {
        hooks.push_back("ExtraControlMessage");
        return 0;
    }
    // The message is noted before the base handles it, so messages that the base causes in turn
    // land after the one that caused them.
    LRESULT DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        defaulted.push_back(message);
        return SaverApp::DefaultWindowMessage(window, message, wParam, lParam);
    }
    void StartSound() override { hooks.push_back("StartSound"); }
    void StopSound() override { hooks.push_back("StopSound"); }
    HRESULT CheckDeviceCaps() override {
        hooks.push_back("CheckDeviceCaps");
        return S_OK;
    }
    int SetDeviceState(IDirect3DDevice8*) override {
        hooks.push_back("SetDeviceState");
        return 0;
    }
    int ShowLoadingScreen(IDirect3DDevice8*) override {
        hooks.push_back("ShowLoadingScreen");
        return 0;
    }
    int LoadScene(IDirect3DDevice8*) override {
        hooks.push_back("LoadScene");
        return 0;
    }
    int AfterSceneLoad(IDirect3DDevice8*) override {
        hooks.push_back("AfterSceneLoad");
        return 0;
    }
    // The frame is recorded before the callback runs, so a callback that looks at hooks or elapsed
    // already finds the current frame in them.
    int UpdateFrame(IDirect3DDevice8*, float elapsedMs) override {
        hooks.push_back("UpdateFrame");
        elapsed.push_back(elapsedMs);
        // An empty std::function throws when called, so tests without a callback skip it.
        if (onUpdate) onUpdate(*this);
        return 0;
    }
    int RenderFrame(IDirect3DDevice8*) override {
        hooks.push_back("RenderFrame");
        return 0;
    }
    int Cleanup() override {
        hooks.push_back("Cleanup");
        return 0;
    }

    std::vector<std::string> hooks;
    // Messages that reached DefaultWindowMessage, in order of arrival.
    std::vector<UINT> defaulted;
    // One entry per UpdateFrame call, so its size is the number of frames.
    std::vector<float> elapsed;
    std::function<void(RecordingApp&)> onUpdate;
};

// SetUp points process-wide state at members of this object, and TearDown takes those pointers
// back before the members are destroyed.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWindowState();
        SetWindowSystem(&windows);
        testDirect3D = &direct3D;
        // A parameterised test's name holds a "/", which must not make a folder of its own.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id keeps test programs running side by side apart, and the test name does so
        // within one process.
        folder = std::filesystem::temp_directory_path() / ("fernmoor-shell-" + std::to_string(::getpid()) + "-" + name);
        // Clears what an interrupted run with the same id may have left; a folder that does not
        // exist is no error here.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        registry::SetFolder(folder.c_str());
        // Each test takes the instance lock in its own folder, apart from tests run beside it.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = runtime;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        unsetenv("FERNMOOR_LOG");
        unsetenv("FERNMOOR_WINDOWED");
    }
    void TearDown() override {
        ResetWindowState();
        SetWindowSystem(nullptr);
        registry::SetFolder(nullptr);
        testDirect3D = nullptr;
        unsetenv("FERNMOOR_LOG");
        // An empty optional means the variable was unset before the test. It is then removed
        // again, since a variable set to an empty text is not the same as none.
        if (savedRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // Comes after the registry has let go of the folder.
        std::filesystem::remove_all(folder);
    }

    // Splits text at blanks into the program's arguments.
    static void CommandLine(const std::string& text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            words.push_back(word);
        // The pointers are taken only once the word list is complete, because a growing vector
        // moves its strings and would leave earlier pointers dangling. No program name is added:
        // the first word of the text becomes argv[0].
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        SetCommandLineFromArguments(static_cast<int>(argv.size()), argv.data());
    }

    // Call it before the code that reads the variable runs; TearDown removes it again.
    void LogInto() { setenv("FERNMOOR_LOG", folder.c_str(), 1); }

    // A file that does not exist reads as an empty text, so an empty result alone does not prove
    // that the file was written.
    std::string ReadFile(const char* name) const {
        std::ifstream file(folder / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Makes a handle from a bare number; it points at nothing and must not be dereferenced.
    static HWND Foreign(std::uint64_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

    RecordingDirect3D direct3D;
    MemoryWindowSystem windows;
    std::filesystem::path folder;
    std::optional<std::string> savedRuntime;
};
