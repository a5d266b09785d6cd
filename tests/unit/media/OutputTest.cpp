// The output against a real sound server: a PulseAudio with a null sink, started here,
// whose monitor is recorded. Mute must silence what reaches the server within half a
// second and leave the sink's volume alone; without a server the output is silent and
// nothing fails.

#include "Encode.h"
#include "engine/media/SoundOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects everything the command writes to stdout. It returns an empty string when the pipe
// cannot be opened or the command prints nothing.
std::string Shell(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        // `command -v` prints a path for each program it finds, so the output is empty only when
        // all three are missing.
        if (Shell("command -v pulseaudio pactl parec").empty())
            GTEST_SKIP() << "PulseAudio is not installed";
        // mkdtemp fills in the X characters of this buffer in place; dir_ keeps a copy of the
        // resulting path.
        char dirTemplate[] = "/tmp/zt-pulse-XXXXXX";
        dir_ = mkdtemp(dirTemplate);
        // A null sink at 44100 Hz stereo, matching the format MonitorRms reads. Anonymous
        // authentication lets clients connect without a cookie, and the sink is made the default
        // so the output under test plays into it.
        std::ofstream(dir_ / "test.pa")
            << "load-module module-null-sink sink_name=testsink rate=44100 channels=2\n"
               "load-module module-native-protocol-unix auth-anonymous=1\n"
               "set-default-sink testsink\n";
        savedRuntime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        // The server and its clients both find the socket under XDG_RUNTIME_DIR, so pointing it at
        // the new directory keeps them on this server. Unsetting PULSE_SERVER stops clients from
        // connecting to another one.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        unsetenv("PULSE_SERVER");
        std::string script = (dir_ / "test.pa").string();
        // The server stays in the foreground, so the spawned pid is the server itself and TearDown
        // can stop it. -n skips the default script and -F loads the one written above.
        const char* argv[] = {"pulseaudio",
                              "--daemonize=no",
                              "-n",
                              "-F",
                              script.c_str(),
                              "--disable-shm=yes",
                              "--use-pid-file=no",
                              "--exit-idle-time=-1",
                              "--log-target=file:/dev/null",
                              nullptr};
        ASSERT_EQ(posix_spawnp(&server_, "pulseaudio", nullptr, nullptr, const_cast<char**>(argv),
                               environ),
                  0);
        // Polls for up to 50 × 100 ms = 5 s until the server answers. A timeout does not fail
        // here; the test itself fails later if the server never came up.
        for (int i = 0; i < 50 && system("pactl info >/dev/null 2>&1") != 0; ++i)
            std::this_thread::sleep_for(100ms);
    }

    void TearDown() override {
        // server_ stays 0 when SetUp skipped before spawning, so nothing is killed then.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        if (!dir_.empty())
            fs::remove_all(dir_);
        if (!savedRuntime_.empty())
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }

    // The RMS of what the sink plays over `seconds`, from its monitor.
    static double MonitorRms(double seconds) {
        // Two channels of 2 bytes each: 0.3 s is 13230 frames, or 52920 bytes. timeout limits the
        // recording to 5 s if the monitor delivers less.
        auto bytes = static_cast<long>(seconds * 44100) * 4;
        std::string raw =
            Shell("timeout 5 parec -d testsink.monitor --raw --format=s16le "
                  "--rate=44100 --channels=2 --latency-msec=20 2>/dev/null | head -c " +
                  std::to_string(bytes));
        // Both channels are measured together, as one run of int16 values.
        return test::Rms(reinterpret_cast<const int16_t*>(raw.data()), raw.size() / 2);
    }

    fs::path dir_;
    std::string savedRuntime_;
    pid_t server_ = 0;
};

TEST_F(SoundServer, PlaysAndMuteSilencesWithoutTouchingTheVolume) {
    // Counts the frames the callback has produced. It is atomic because the test thread reads it
    // while the output keeps advancing it.
    std::atomic<long> phase{0};
    std::string error;
    auto output = SoundOutput::Open(
        [&](int16_t* out, size_t frames) {
            for (size_t i = 0; i < frames; ++i, ++phase) {
                auto v = int16_t(16000 * std::sin(2 * M_PI * 440 * double(phase) / 44100));
                out[2 * i] = out[2 * i + 1] = v;
            }
        },
        error);
    ASSERT_FALSE(output->IsNull()) << error;
    // Recorded before muting so it can be compared after.
    const std::string volume = Shell("pactl get-sink-volume testsink");
    std::this_thread::sleep_for(200ms);
    // The RMS of a sine is its peak divided by √2: 16000 / 1.414 ≈ 11300.
    EXPECT_GT(MonitorRms(0.3), 5000); // a half-amplitude tone: about 11300

    output->SetMuted(true);
    const long before = phase;
    std::this_thread::sleep_for(250ms); // the server's queue, and parec starting, within 0.5 s
    EXPECT_EQ(MonitorRms(0.3), 0.0);
    // 44100 / 5 = 8820 frames, or 0.2 s: the callback must keep running while muted.
    EXPECT_GT(phase - before, 44100 / 5); // muted sound goes on in time, unheard
    EXPECT_EQ(Shell("pactl get-sink-volume testsink"), volume);

    output->SetMuted(false);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(MonitorRms(0.3), 5000);
    EXPECT_GT(output->LatencyFrames(), 0);
    // 8820 frames is 200 ms at 44100 Hz.
    EXPECT_LT(output->LatencyFrames(), 44100 / 5); // low latency: well under 200 ms
}

TEST(SoundOutput, WithoutAServerTheOutputIsSilentAndNothingFails) {
    const char* saved = std::getenv("PULSE_SERVER");
    std::string keep = saved ? saved : "";
    // A socket path that does not exist, so connecting fails and Open must fall back to a null
    // output.
    setenv("PULSE_SERVER", "unix:/nonexistent/zentrope-test-socket", 1);
    std::string error;
    bool called = false;
    auto output = SoundOutput::Open([&](int16_t*, size_t) { called = true; }, error);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->IsNull());
    EXPECT_FALSE(error.empty());
    output->SetMuted(true);
    EXPECT_TRUE(output->Muted());
    EXPECT_EQ(output->LatencyFrames(), 0);
    // A null output never calls the render callback.
    EXPECT_FALSE(called);
    if (saved)
        setenv("PULSE_SERVER", keep.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace media
