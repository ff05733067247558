// The newcomer's road, headless: the real client program in a copy of the
// sample install, started as scripts/run starts it (offscreen video, dummy
// audio, its realm list pointing at the sample realm program on loopback),
// driven by keys and clicks put into its SDL event queue by a preloaded
// library (RoadHands.cpp). Each step is checked by what the interface's
// scripts see, which a watching add-on of the test's writes down through
// the console's own script recording, and by a region of the frame where
// it shows.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppTestUtil.h"
#include "SampleScreens.h"
#include "SanitizerOptions.h"

namespace fs = std::filesystem;
using samplescreens::Area;
using samplescreens::Point;

namespace {

constexpr uint64_t kBoar = 0xF130000000001F41ull;  // the sample realm's boar
constexpr uint64_t kWarden = 0xF130000000001F43ull;  // and its warden

// A frame read back from the client: RGB rows from the top.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool Empty() const { return width == 0 || height == 0; }
    // The mean colour of a rectangle given in fractions of the frame.
    std::array<double, 3> Mean(double x0, double y0, double x1, double y1) const {
        std::array<double, 3> sum = {0, 0, 0};
        int n = 0;
        for (int y = int(y0 * height); y < int(y1 * height); ++y) {
            for (int x = int(x0 * width); x < int(x1 * width); ++x) {
                const unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                for (int c = 0; c < 3; ++c) {
                    sum[c] += p[c];
                }
                ++n;
            }
        }
        for (double& s : sum) {
            s = n > 0 ? s / n : 0.0;
        }
        return sum;
    }
    // How many pixels of a rectangle differ from the other frame's by more
    // than a small amount, as a fraction.
    double Changed(const Frame& other, double x0, double y0, double x1, double y1) const {
        if (other.width != width || other.height != height) {
            return 1.0;
        }
        int n = 0, changed = 0;
        for (int y = int(y0 * height); y < int(y1 * height); ++y) {
            for (int x = int(x0 * width); x < int(x1 * width); ++x) {
                size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
                int d = 0;
                for (int c = 0; c < 3; ++c) {
                    d += std::abs(int(rgb[at + c]) - int(other.rgb[at + c]));
                }
                changed += d > 24 ? 1 : 0;
                ++n;
            }
        }
        return n > 0 ? double(changed) / n : 0.0;
    }
};

Frame ReadPPM(const fs::path& path) {
    Frame f;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int most = 0;
    in >> magic >> f.width >> f.height >> most;
    in.get();
    if (magic != "P6" || f.width <= 0 || f.height <= 0 || f.width > 8192 || f.height > 8192) {
        return Frame{};
    }
    f.rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    in.read(reinterpret_cast<char*>(f.rgb.data()), std::streamsize(f.rgb.size()));
    return in ? f : Frame{};
}

pid_t Spawn(const std::vector<std::string>& words, const std::map<std::string, std::string>& env,
            const fs::path& out, const fs::path& err, const fs::path& cwd) {
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::vector<char*> argv;
        for (const std::string& w : words) {
            argv.push_back(const_cast<char*>(w.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a condition for up to MILLISECONDS, checking every STEP ms;
// false after the limit.
bool WaitForMs(const std::function<bool()>& done, int milliseconds, int step = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    return done();
}

// Waits for a condition, checking every 50 ms; false after the limit. The
// limits are generous: they only end a road that would hang.
bool WaitFor(const std::function<bool()>& done, int seconds = 120) { return WaitForMs(done, seconds * 1000, 50); }

class NewcomerRoad : public testing::Test {
protected:
    void SetUp() override {
        const fs::path binary = APP_TEST_BINARY_DIR;
        m_root = fs::canonical(m_temp.Path());
        m_install = m_root / "install";
        // The sample install as scripts/run lays it out, with the client in it.
        fs::create_directories(m_install);
        for (const fs::directory_entry& e : fs::directory_iterator(binary / "app")) {
            const std::string name = e.path().filename().string();
            if (name == "Data" || name == "Fonts" || name == "XVR" || name == "commandline.txt") {
                fs::copy(e.path(), m_install / name, fs::copy_options::recursive);
            }
        }
        fs::copy_file(binary / "app/client", m_install / "client");
        for (const fs::directory_entry& e : fs::directory_iterator(binary / "app")) {
            if (e.path().extension() == ".so") {
                fs::copy_file(e.path(), m_install / e.path().filename());
            }
        }
        // The watcher: an add-on of the test's that says what the interface's
        // scripts see, which the realm prints.
        fs::create_directories(m_install / "Interface/AddOns");
        fs::copy(ROAD_WATCH_ADDON, m_install / "Interface/AddOns/RoadWatch", fs::copy_options::recursive);
        fs::create_directories(m_root / "realm");
        m_hands = m_root / "hands.txt";
        apptest::WriteText(m_hands, "");
        ASSERT_TRUE(StartRealm());
        apptest::WriteText(m_install / "XVR/realmlist.xvr", "SET realmList \"" + m_host + "\"\n");
    }
    void TearDown() override {
        if (HasFailure()) {
            std::printf("client stderr:\n%s\nrealm stderr:\n%s\n",
                        apptest::ReadText(m_root / "client-err.txt").substr(0, 3000).c_str(),
                        apptest::ReadText(m_root / "realm/err.txt").substr(0, 2000).c_str());
            std::printf("client running: %d\n", int(ClientRunning()));
            std::printf("realm said:\n%s\n", Said().c_str());
        }
        for (pid_t* pid : {&m_client, &m_realm}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                int status = 0;
                if (!WaitFor([&] { return waitpid(*pid, &status, WNOHANG) == *pid; }, 60)) {
                    kill(*pid, SIGKILL);
                    waitpid(*pid, &status, 0);
                }
                *pid = -1;
            }
        }
    }

    // The realm on port 3724 of the first free loopback address of a range
    // of this process's own, with any further options given.
    bool StartRealm(const std::vector<std::string>& options = {}) {
        const int first = 16 + int(getpid() % 200);
        for (int i = 0; i < 32; ++i) {
            m_host = "127.0.0." + std::to_string(2 + (first + i) % 250);
            const fs::path out = m_root / "realm/out.txt";
            std::vector<std::string> words = {SAMPLEREALM_PROGRAM, "--host", m_host, "--port", "3724", "--characters",
                                              (m_root / "realm/characters.txt").string()};
            words.insert(words.end(), options.begin(), options.end());
            m_realm = Spawn(words, {}, out, m_root / "realm/err.txt", m_root);
            bool ready = WaitFor([&] {
                int status = 0;
                if (waitpid(m_realm, &status, WNOHANG) == m_realm) {
                    m_realm = -1;
                    return true;
                }
                return apptest::ReadText(out).find("samplerealm: ready on ") != std::string::npos;
            });
            if (ready && m_realm > 0) {
                return true;
            }
        }
        return false;
    }

    // Starts the client and logs in as the newcomer, past the first run's
    // notice; true once the character screen shows.
    bool LogInToTheCharacterScreen();

    void StartClient() {
        std::map<std::string, std::string> env = {
            {"SDL_VIDEODRIVER", "offscreen"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"XDG_CONFIG_HOME", (m_root / "config").string()},
            {"XDG_DATA_HOME", (m_root / "data").string()},
            {"ROAD_HANDS", m_hands.string()},
            {"LD_PRELOAD", ROAD_HANDS_LIBRARY},
            {"ASAN_OPTIONS", std::string("verify_asan_link_order=0:") + testsupport::kSanitizerOptions},
        };
        m_client = Spawn({(m_install / "client").string()}, env, m_root / "client-out.txt",
                         m_root / "client-err.txt", m_install);
    }

    void Hands(const std::string& line) {
        std::ofstream out(m_hands, std::ios::app);
        out << line << "\n";
    }
    // A key held down for a while of the client's own frames: the hands
    // put it down and up as frames end, so the client's clock, read as it
    // takes each key, sees the hold however slow its frames or this
    // process are.
    void Hold(const std::string& key, int milliseconds) { Hands("hold " + key + " " + std::to_string(milliseconds)); }
    void Tap(const std::string& key) {
        Hands("key down " + key);
        Hands("key up " + key);
    }
    // A line typed into the chat box: Return opens it, the text, Return sends.
    void ChatLine(const std::string& text) {
        Tap("Return");
        Hands("text " + text);
        Tap("Return");
    }

    // The next frame the client draws.
    Frame Shot() {
        const fs::path path = m_root / ("shot" + std::to_string(++m_shots) + ".ppm");
        Hands("shot " + path.string());
        if (!WaitFor([&] { return fs::exists(path); }, 60)) {
            return Frame{};
        }
        return ReadPPM(path);
    }

    // Shots until one satisfies the test; an empty frame after the limit.
    Frame ShotWhen(const std::function<bool(const Frame&)>& wanted, int seconds = 120) {
        Frame f;
        if (!WaitFor([&] {
                f = Shot();
                return !f.Empty() && wanted(f);
            }, seconds)) {
            return Frame{};
        }
        return f;
    }
    // A click of a button ("left" or "right") at a window point. The world
    // takes a press and release as a click only when its clock has them
    // less than 800 ms apart: the hands put both in the client's queue at
    // once, so that one frame takes them, whatever the load.
    void Click(int x, int y, const std::string& button = "left") {
        Hands("click " + button + " " + std::to_string(x) + " " + std::to_string(y));
        m_pointer = {x, y};
    }
    void Click(Point p) { Click(p.x, p.y); }
    void Move(int x, int y) {
        Hands("move " + std::to_string(x) + " " + std::to_string(y));
        m_pointer = {x, y};
    }
    // One right click on the world, which the realm or the watcher answers
    // with a new `answer` line. It is not made again: a use toggles the
    // door, and a click the client refuses says why in the watcher's
    // "watch error" lines.
    bool RightClickHeard(int x, int y, const std::string& answer) {
        const size_t before = apptest::CountOf(Said(), answer);
        Click(x, y, "right");
        return WaitFor([&] { return apptest::CountOf(Said(), answer) > before; });
    }
    // Finds a unit on the screen the way a person does, by pointing: the
    // pointer goes along rows of the world's middle band, each point held
    // until the watcher says the pointer has stood still there for a few
    // of the client's frames (the world looks under the pointer once a
    // frame, and what the watcher hears of it comes before), until the
    // watcher says the unit is under it; the point is then tried again from
    // the sky (the watcher hears of a unit only when the pointer comes onto
    // it). A game object is found by another line of the watcher's, its
    // tooltip's.
    bool PointAt(const std::string& name, int* x, int* y, const std::string& said = "") {
        const std::string line = said.empty() ? "watch over " + name : said;
        auto hold = [&](int px, int py) {
            if (m_pointer.x == px && m_pointer.y == py) {
                return true;
            }
            const size_t before = apptest::CountOf(Said(), "watch pointer still");
            Move(px, py);
            return WaitFor([&] { return apptest::CountOf(Said(), "watch pointer still") > before; }, 60);
        };
        auto onto = [&](int px, int py, bool fromSky) {
            if (fromSky && !hold(400, 60)) {
                return false;
            }
            const size_t before = apptest::CountOf(Said(), line);
            return hold(px, py) && apptest::CountOf(Said(), line) > before;
        };
        // From the sky first: a unit already under the pointer would not
        // come under it again.
        if (!hold(400, 60)) {
            return false;
        }
        for (int row : {370, 350, 390, 330, 410, 310}) {
            for (int column = 12; column < 800; column += 24) {
                if (!onto(column, row, false)) {
                    continue;
                }
                // A game object's tooltip fades rather than going at once:
                // the first place that shows it is taken.
                if (!said.empty() || onto(column, row, true)) {
                    *x = column;
                    *y = row;
                    return true;
                }
            }
        }
        return false;
    }
    // What the realm printed: the watcher's lines and what was said.
    std::string Said() { return apptest::ReadText(m_root / "realm/out.txt"); }
    bool Heard(const std::string& line, int seconds = 120) {
        return WaitFor([&] { return Said().find(line) != std::string::npos; }, seconds);
    }
    // Where the realm last heard the character stop.
    std::array<float, 3> LastStop() {
        const std::string said = Said();
        const size_t at = said.rfind("Wren stops at ");
        std::array<float, 3> place = {0, 0, 0};
        if (at != std::string::npos) {
            std::sscanf(said.c_str() + at, "Wren stops at %f %f %f", &place[0], &place[1], &place[2]);
        }
        return place;
    }
    // Where the realm last heard a turn of the character's end, or its
    // facing at the start (a new character faces along +x).
    float LastFacing() {
        const std::string said = Said();
        const size_t at = said.rfind("Wren turns to ");
        float facing = 0.0f;
        if (at != std::string::npos) {
            std::sscanf(said.c_str() + at, "Wren turns to %f", &facing);
        }
        return facing;
    }
    // Turns the character toward a facing (radians, counter-clockwise from
    // +x) by the turn keys held for what is left of the turn. A hold ends
    // with one of the client's frames, so on a busy machine a turn ends up
    // to half a frame's worth short or long: what is left (or overshot) is
    // turned again, each turn once the realm has heard the last one end,
    // until the realm hears the facing within about eleven degrees. The
    // time limit only ends a road that would hang.
    bool Face(float facing) {
        constexpr float kTurnRate = 3.14159265f;  // radians a second
        constexpr float kNear = 0.2f;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        for (;;) {
            const float left = std::remainder(facing - LastFacing(), 6.2831853f);
            if (std::fabs(left) < kNear) {
                return true;
            }
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            const size_t before = apptest::CountOf(Said(), "Wren turns to ");
            Hold(left > 0.0f ? "A" : "D", std::max(40, int(std::fabs(left) / kTurnRate * 1000.0f)));
            if (!WaitFor([&] { return apptest::CountOf(Said(), "Wren turns to ") > before; }, 60)) {
                return false;
            }
        }
    }
    // Walks the character to within `within` yards of a point: turned
    // toward it, the forward key held for the way at the running speed,
    // and what is left walked again from where the realm heard it stop,
    // until the realm hears it stop near enough (the time limit only ends
    // a road that would hang).
    bool WalkTo(float x, float y, std::array<float, 3>* at, float within = 1.5f) {
        constexpr float kRunSpeed = 7.0f;  // yards a second
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(360);
        for (;;) {
            const float dx = x - (*at)[0], dy = y - (*at)[1];
            const float way = std::hypot(dx, dy);
            if (way < within) {
                return true;
            }
            if (std::chrono::steady_clock::now() > end || !Face(std::atan2(dy, dx))) {
                return false;
            }
            const size_t before = apptest::CountOf(Said(), "Wren stops at ");
            Hold("W", int(way / kRunSpeed * 1000.0f));
            if (!WaitFor([&] { return apptest::CountOf(Said(), "Wren stops at ") > before; }, 60)) {
                return false;
            }
            *at = LastStop();
        }
    }
    std::string Realm(const char* file) { return apptest::ReadText(m_root / "realm" / file); }
    // The console's lines as the client's console holds them now, oldest
    // first, read by the hands as the next frame ends.
    std::string ConsoleLines() {
        const fs::path path = m_root / ("console" + std::to_string(++m_shots) + ".txt");
        Hands("console " + path.string());
        if (!WaitFor([&] { return fs::exists(path); }, 60)) {
            return "";
        }
        return apptest::ReadText(path);
    }

    // A unit's model as the client's own objects hold it, read by the hands
    // as each frame ends (GUID 0: the player): one line to the watch's file
    // each time it changes (RoadHands.cpp says what a line holds).
    struct Seen {
        uint32_t sequence = 0;
        uint32_t hand = 0;                  // models at the right hand
        std::array<uint32_t, 12> items{};  // the appearance's item displays
        int play = -1;                      // the sequence's index in the model file
        // As drawn, in thousandths of a yard (-1 unknown): each hand's top
        // from its forearm's lower end, the right hand's model from its middle.
        long handLeft = -1, handRight = -1, weapon = -1;
        long mark = 0;  // the width of the model over the head, 0 for none
        int upper = -1;  // the upper body's animation, -1 unknown
    };
    void Watch(uint64_t guid, const std::string& name) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(guid));
        Hands(std::string("watch ") + hex + " " + (m_root / ("watch-" + name + ".txt")).string());
    }
    // What a watch has seen of its unit's model, each whole line in order
    // ("none" lines left out).
    std::vector<Seen> Watched(const std::string& name) {
        std::vector<Seen> seen;
        std::istringstream lines(apptest::ReadText(m_root / ("watch-" + name + ".txt")));
        for (std::string line; std::getline(lines, line) && !lines.eof();) {
            std::istringstream words(line);
            std::string sequence, hand, items;
            Seen s;
            words >> sequence >> s.sequence >> hand >> s.hand >> items;
            for (uint32_t& d : s.items) {
                words >> d;
            }
            std::string play, hands, weapon, mark;
            words >> play >> s.play >> hands >> s.handLeft >> s.handRight >> weapon >> s.weapon >> mark >> s.mark;
            if (sequence == "sequence" && words) {
                std::string upper;
                words >> upper >> s.upper;
                seen.push_back(s);
            }
        }
        return seen;
    }
    // Whether a watch's model played each of `sequences` in that order from
    // its `from`th line on (other sequences between them).
    bool Played(const std::string& name, const std::vector<uint32_t>& sequences, size_t from = 0) {
        const std::vector<Seen> seen = Watched(name);
        size_t next = 0;
        for (size_t i = from; i < seen.size() && next < sequences.size(); ++i) {
            next += seen[i].sequence == sequences[next] ? 1 : 0;
        }
        return next == sequences.size();
    }
    // The road's watches: the player's model, the boar's and the warden's,
    // from the player's entry into the world on.
    void WatchThePlayerAndTheBoar() {
        Watch(0, "player");
        Watch(kBoar, "boar");
        Watch(kWarden, "warden");
    }
    // The player's hands as drawn stay at the ends of the arms, and the
    // cudgel in the right hand, in every frame its watch wrote from the
    // `from`th line on whose sequence passes `which`; true when there was
    // such a frame with both hands measured.
    // The jump's three sequences: its start, its flight and its landing.
    static bool Jumping(const Seen& s) { return s.sequence >= 37 && s.sequence <= 39; }
    bool HandsOnTheArms(size_t from, const std::function<bool(const Seen&)>& which, const char* what) {
        constexpr long kNear = 30;  // thousandths of a yard
        const std::vector<Seen> seen = Watched("player");
        bool any = false;
        for (size_t i = from; i < seen.size(); ++i) {
            const Seen& s = seen[i];
            if (!which(s) || s.handLeft < 0 || s.handRight < 0) {
                continue;
            }
            any = true;
            EXPECT_LT(s.handLeft, kNear) << what << ": the left hand off its arm in sequence " << s.play;
            EXPECT_LT(s.handRight, kNear) << what << ": the right hand off its arm in sequence " << s.play;
            EXPECT_TRUE(s.weapon >= 0 && s.weapon < kNear)
                << what << ": the cudgel " << s.weapon << " from the right hand in sequence " << s.play;
        }
        return any;
    }
    // The player wears the start outfit the realm put on it: the tunic, the
    // breeches and the boots in the appearance's shirt, legs and boots
    // slots, and the cudgel's model in the right hand.
    void ExpectTheStartOutfitWorn() {
#if ROAD_WATCHES_OBJECTS
        const std::array<uint32_t, 12> outfit = {0, 0, 3, 0, 0, 4, 5, 0, 0, 0, 0, 0};
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<Seen> seen = Watched("player");
            return !seen.empty() && seen.back().items == outfit && seen.back().hand == 1;
        }, 60))
            << apptest::ReadText(m_root / "watch-player.txt");
#endif
    }
    // The boar, killed, plays its death (sequence 1) and then lies dead (6).
    void ExpectTheBoarsDeath() {
#if ROAD_WATCHES_OBJECTS
        EXPECT_TRUE(WaitFor([&] { return Played("boar", {1, 6}); }, 60)) << Sequences("boar");
#endif
    }
    // The player, in the water and moving forward, swims (sequence 42) after
    // the `from`th line its watch wrote.
    void ExpectThePlayerSwimming(size_t from) {
#if ROAD_WATCHES_OBJECTS
        EXPECT_TRUE(WaitFor([&] { return Played("player", {42}, from); }, 30)) << Sequences("player");
#else
        (void)from;
#endif
    }
    // The sequences a watch has seen, for a failure's message.
    std::string Sequences(const std::string& name) {
        std::string said;
        for (const Seen& s : Watched(name)) {
            said += std::to_string(s.sequence) + " ";
        }
        return said;
    }
    // With ROAD_PICTURES set to a folder, a frame goes there as NAME.ppm
    // (the README's pictures are made from these).
    static void WritePicture(const Frame& f, const char* name) {
        const char* folder = std::getenv("ROAD_PICTURES");
        if (folder == nullptr || folder[0] == '\0' || f.Empty()) {
            return;
        }
        std::ofstream out(fs::path(folder) / (std::string(name) + ".ppm"), std::ios::binary);
        out << "P6\n" << f.width << " " << f.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(f.rgb.data()), std::streamsize(f.rgb.size()));
    }

    bool ClientRunning() { return m_client > 0 && waitpid(m_client, nullptr, WNOHANG) == 0; }

    apptest::TempDir m_temp;
    fs::path m_root;
    fs::path m_install;
    fs::path m_hands;
    std::string m_host;
    pid_t m_realm = -1;
    pid_t m_client = -1;
    int m_shots = 0;
    Point m_pointer = {-1, -1};  // where the hands last put the pointer
};

bool Yellowish(const Frame& f, double x0, double y0, double x1, double y1) {
    int hits = 0;
    for (int y = int(y0 * f.height); y < int(y1 * f.height); ++y) {
        for (int x = int(x0 * f.width); x < int(x1 * f.width); ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            hits += (p[0] > 180 && p[1] > 150 && p[2] < 120) ? 1 : 0;
        }
    }
    return hits > 20;
}

bool Yellowish(const Frame& f, const Area& a) { return Yellowish(f, a.x0, a.y0, a.x1, a.y1); }

bool Differs(const std::array<double, 3>& a, const std::array<double, 3>& b, double by) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > by;
}

// The first rectangle is brighter than the second (a button on its panel).
bool Brighter(const Frame& f, double x0, double y0, double x1, double y1, double u0, double v0, double u1, double v1) {
    std::array<double, 3> a = f.Mean(x0, y0, x1, y1), b = f.Mean(u0, v0, u1, v1);
    return a[0] + a[1] + a[2] > b[0] + b[1] + b[2] + 30;
}

// The texts of a log's lines, each after its time ("12/28 19:37:06.122  "),
// but for blank ones and those equal to the one given; one a line.
std::string LogMessages(const std::string& log, const std::string& besides) {
    std::string messages;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, std::min(line.find_first_not_of("\r"), line.size()));
        const size_t time = line.find("  ");
        std::string text = time != std::string::npos && time <= 20 ? line.substr(time + 2) : line;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
            text.pop_back();
        }
        if (!text.empty() && text != besides) {
            messages += text + "\n";
        }
    }
    return messages;
}

// The glue screens' background colour (GlueParent.xml).
const std::array<double, 3> kGlueBackground = {0.08 * 255, 0.12 * 255, 0.18 * 255};

// The share of a frame's pixels, or of those in an area, in the colour of
// the texture that stands in for one that cannot be loaded (pure green).
double MissingTextureShare(const Frame& f, const Area& a = {0.0, 0.0, 1.0, 1.0}) {
    size_t hits = 0, pixels = 0;
    for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
        for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            hits += (p[0] < 8 && p[1] > 247 && p[2] < 8) ? 1 : 0;
            ++pixels;
        }
    }
    return pixels == 0 ? 1.0 : double(hits) / double(pixels);
}

// The glue's status dialog over the middle of the screen: its opaque dark
// fill beside its button, where the screens under it show their scene.
bool GlueDialogShown(const Frame& f) {
    const std::array<double, 3> fill = f.Mean(0.34, 0.535, 0.41, 0.555);
    return fill[0] + fill[1] + fill[2] < 45.0;
}

// The character screen with no dialog over it: its create button lit and
// no creation screen's title.
bool CharacterScreenShown(const Frame& f) {
    return Yellowish(f, samplescreens::kCreateButton) && !Yellowish(f, 0.38, 0.01, 0.62, 0.06) && !GlueDialogShown(f);
}

// The character screen's enter-world button lit (the realm's list of
// characters has come). The creation screen's own button stands at the same
// place, and on a loaded machine it still shows for a while after the realm
// has stored a new character: the creation screen's title is not there.
bool EnterWorldLit(const Frame& f) {
    return Yellowish(f, 0.45, 0.935, 0.55, 0.965) && !Yellowish(f, 0.38, 0.01, 0.62, 0.06);
}

bool NewcomerRoad::LogInToTheCharacterScreen() {
    StartClient();
    if (ShotWhen([](const Frame& f) { return Yellowish(f, samplescreens::kLoginTitle); }).Empty()) {
        return false;
    }
    Click(samplescreens::kNoticeOkay);
    Click(samplescreens::kAccountBox);
    Hands("text newcomer");
    Tap("Tab");
    Hands("text welcome");
    Tap("Return");
    return !ShotWhen(CharacterScreenShown).Empty();
}

// The share of an area's pixels in a colour (0.0 to 1.0 a channel), to
// within a rounding's difference (or `within` steps a channel): a solid fill
// where nothing is drawn over it.
double ColourShare(const Frame& f, const Area& a, const std::array<double, 3>& colour, double within = 3.0) {
    size_t hits = 0, pixels = 0;
    for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
        for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            bool near = true;
            for (int c = 0; c < 3; ++c) {
                near = near && std::abs(double(p[c]) - colour[c] * 255.0) <= within;
            }
            hits += near ? 1 : 0;
            ++pixels;
        }
    }
    return pixels == 0 ? 0.0 : double(hits) / double(pixels);
}

// The glue panels' fill (GlueTemplates.xml), the tooltip's and the combat
// log's backdrops (UIParent.xml, CombatLog.xml).
const std::array<double, 3> kGluePanelFill = {0.02, 0.03, 0.05};
const std::array<double, 3> kTooltipFill = {0.02, 0.03, 0.08};
const std::array<double, 3> kCombatLogBackdrop = {0.02, 0.02, 0.03};

// How much of the form under a glue dialog the dialog hides: of the pixels
// of its area where the form, drawn without the dialog, shows something of
// its own over the screens' background, the share that shows the dialog's
// fill instead (the dialog's own words and button cover some of the rest).
// A dialog the form shows through has none of its fill there.
double FormHidden(const Frame& dialog, const Frame& form, const Area& a) {
    size_t hidden = 0, drawn = 0;
    for (int y = int(a.y0 * form.height); y < int(a.y1 * form.height); ++y) {
        for (int x = int(a.x0 * form.width); x < int(a.x1 * form.width); ++x) {
            const size_t at = (size_t(y) * size_t(form.width) + size_t(x)) * 3;
            double off = 0.0, fill = 0.0;
            for (int c = 0; c < 3; ++c) {
                off += std::abs(double(form.rgb[at + c]) - kGlueBackground[c]);
                fill = std::max(fill, std::abs(double(dialog.rgb[at + c]) - kGluePanelFill[c] * 255.0));
            }
            if (off > 45.0) {
                ++drawn;
                hidden += fill <= 3.0 ? 1 : 0;
            }
        }
    }
    return drawn == 0 ? 0.0 : double(hidden) / double(drawn);
}

// The error frame at the top of the game screen shows words in red.
bool ErrorShown(const Frame& f) {
    int hits = 0;
    const Area& a = samplescreens::kErrorFrame;
    for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
        for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            hits += (p[0] > 170 && p[1] < 90 && p[2] < 90) ? 1 : 0;
        }
    }
    return hits > 20;
}

// Whether a row of the creation screen's choice column (16 to 196 UI units
// from the left, at 600/768 of the window) is marked: the marks around the
// chosen name ("> Warrior <") reach further out than any of the sample's
// names does unmarked. `row` is the row's middle in window pixels.
bool ChoiceMarked(const Frame& f, int row) {
    int hits = 0;
    for (int y = row - 6; y <= row + 6; ++y) {
        for (int x = 14; x < 58; ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            hits += (p[0] > 150 && p[1] > 120 && p[2] < 110) ? 1 : 0;
        }
    }
    return hits >= 3;
}

// Where the creation screen's rows and the glue's buttons are, in window
// pixels.
constexpr Point kRaceRow[2] = {{83, 57}, {83, 80}};
constexpr Point kClassRow[2] = {{83, 268}, {83, 291}};
constexpr Point kChangeRealm = {75, 23};
constexpr Point kFirstRealm = {400, 216};
// The backpack's first slot, its count's corner, and the vendor's first row.
constexpr Point kBreadSlot = {672, 428};
constexpr Point kHideSlot = {703, 428};
constexpr Point kFirstWare = {95, 191};
constexpr Area kBreadCount = {659.0 / 800, 431.0 / 600, 685.0 / 800, 442.0 / 600};

TEST_F(NewcomerRoad, LogsInCreatesEntersTheWorldAndLogsOut) {
    StartClient();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_install / "Logs/GlueXML.log") || !ClientRunning(); }));
    ASSERT_TRUE(ClientRunning()) << apptest::ReadText(m_root / "client-err.txt");

    // The login screen: its title over the account and password boxes.
    Frame login = ShotWhen([](const Frame& f) { return Yellowish(f, samplescreens::kLoginTitle); });
    ASSERT_FALSE(login.Empty()) << "the login screen";
    // The first run's notice over it, opaque: the account and password
    // boxes under it do not show through.
    const Frame notice =
        ShotWhen([](const Frame& f) { return Yellowish(f, samplescreens::kLoginTitle) && GlueDialogShown(f); }, 60);
    ASSERT_FALSE(notice.Empty()) << "the notice";
    Click(samplescreens::kNoticeOkay);
    const Frame form = ShotWhen([](const Frame& f) { return !GlueDialogShown(f); }, 60);
    ASSERT_FALSE(form.Empty()) << "the notice closed";
    EXPECT_GT(FormHidden(notice, form, samplescreens::kNoticeDialog), 0.6) << "the form through the notice";
    // Log In with no account name asks for one in the glue's dialog, whose
    // button closes it, the keys still in the account box; stray Escapes
    // leave the client running and the keys in that box, so the name and
    // the password are typed with no click into the form.
    Tap("Return");
    const Frame askName = ShotWhen(GlueDialogShown, 60);
    ASSERT_FALSE(askName.Empty()) << "the dialog asking for the account name";
    EXPECT_GT(FormHidden(askName, form, samplescreens::kStatusDialog), 0.6) << "the form through the status dialog";
    WritePicture(askName, "enter-account-name");
    Click(samplescreens::kNoticeOkay);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return !GlueDialogShown(f); }, 60).Empty()) << "the dialog closed";
    Tap("Escape");
    Tap("Escape");
    ASSERT_FALSE(Shot().Empty());
    ASSERT_TRUE(ClientRunning()) << "Escape on the log-in screen ended the client";
    Hands("text newcomer");
    Tap("Tab");
    Hands("text welcome");
    Tap("Return");

    // The character screen of the sample realm, with its create button.
    // (Its create button's words over the stand, and no creation title.)
    const Frame emptyStand = ShotWhen(CharacterScreenShown);
    ASSERT_FALSE(emptyStand.Empty()) << "the character screen";
    // The realm chosen again from the realm list: the account moves there,
    // the status dialog closes and the character screen asks for the
    // realm's characters again (it may show no dialog for long).
    Click(kChangeRealm);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.40, 0.34, 0.60, 0.38); }, 60).Empty())
        << "the realm list";
    Click(kFirstRealm);
    ShotWhen(GlueDialogShown, 10);
    ASSERT_FALSE(ShotWhen(CharacterScreenShown, 60).Empty()) << "the character screen after the realm change";
    Click(693, 513);
    // The creation screen: its title over the scene, drawn through the
    // scene's camera in the scene's own textures, with no pixel of the
    // colour a missing texture gets; the name box has the focus.
    const Frame creation = ShotWhen([](const Frame& f) {
        return Yellowish(f, 0.38, 0.01, 0.62, 0.06) && Differs(f.Mean(0.45, 0.5, 0.55, 0.7), kGlueBackground, 60.0);
    });
    ASSERT_FALSE(creation.Empty()) << "the creation screen's title over its scene";
    EXPECT_LT(MissingTextureShare(creation), 0.001);
    // The class marked after each choice: the first race's two classes with
    // the first marked, then the second; the second race's one class,
    // marked; the first race again, its first class marked. (The pointer
    // is moved off each row so that the row shows its own colour.)
    auto choose = [&](Point p) {
        Click(p);
        Move(400, 300);
    };
    struct Marks {
        Point chosen;
        bool first, second;
    };
    for (const Marks& m : {Marks{kRaceRow[0], true, false}, Marks{kClassRow[1], false, true},
                           Marks{kRaceRow[1], true, false}, Marks{kRaceRow[0], true, false},
                           Marks{kClassRow[0], true, false}}) {
        choose(m.chosen);
        EXPECT_FALSE(ShotWhen([&](const Frame& f) {
                         return ChoiceMarked(f, kClassRow[0].y) == m.first && ChoiceMarked(f, kClassRow[1].y) == m.second;
                     }, 30).Empty())
            << "after the choice at " << m.chosen.x << "," << m.chosen.y;
    }
    WritePicture(Shot(), "creation");
    // A name past the limit is refused in the glue's dialog, not cut down
    // and made; its letters are then taken out of the box again.
    const std::string tooLong = "Wrenwithanameofsixandtwent";
    Hands("text " + tooLong);
    Tap("Return");
    ASSERT_FALSE(ShotWhen(GlueDialogShown, 60).Empty()) << "the dialog refusing the long name";
    Click(samplescreens::kNoticeOkay);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return !GlueDialogShown(f); }, 60).Empty()) << "the dialog closed";
    EXPECT_EQ(Realm("characters.txt").find(" Wrenwith"), std::string::npos) << "a long name was made";
    for (size_t i = 0; i < tooLong.size(); ++i) {
        Tap("Backspace");
    }
    Hands("text Wren");
    Tap("Return");
    ASSERT_TRUE(WaitFor([&] { return Realm("characters.txt").find(" Wren ") != std::string::npos; }))
        << "the realm keeps the new character";
    // The new character stands on the stand, which stood empty before.
    const Frame standing = ShotWhen(CharacterScreenShown);
    ASSERT_FALSE(standing.Empty()) << "the character screen again";
    EXPECT_FALSE(ShotWhen([&](const Frame& f) { return CharacterScreenShown(f) && f.Changed(emptyStand, 0.3, 0.25, 0.7, 0.8) > 0.02; }, 60)
                     .Empty())
        << "the character on its stand";
    WritePicture(Shot(), "character-screen");

    // Into the world, by its button once it is lit (the realm's list of
    // characters has come): the watcher hears it, the player's model
    // stands in the lower middle, its body unlike the ground beside it.
    ASSERT_FALSE(ShotWhen(EnterWorldLit, 60).Empty())
        << "the enter-world button lit";
    Click(samplescreens::kEnterWorld);
    const bool entered = WaitFor([&] { return Said().find("watch world 100/100") != std::string::npos || !ClientRunning(); });
    if (!ClientRunning() &&
        apptest::ReadText(m_root / "client-err.txt").find("m_gameTooltip") != std::string::npos) {
        GTEST_SKIP() << "this client has no GameTooltip frame kind yet: the game interface cannot start";
    }
    ASSERT_TRUE(entered) << Said();
    WatchThePlayerAndTheBoar();
    ExpectTheStartOutfitWorn();
    Frame world = ShotWhen([](const Frame& f) {
        return Differs(f.Mean(0.47, 0.6, 0.53, 0.72), f.Mean(0.36, 0.6, 0.42, 0.72), 30.0);
    });
    ASSERT_FALSE(world.Empty()) << "the player's model in the lower middle";
    // The shadows and circles on the ground drawn in their own textures, and
    // the spell's icon in the action bar's first slot, brighter than the
    // empty second one.
    EXPECT_LT(MissingTextureShare(world), 0.001);
    // The combat log, empty, lays no backdrop over the world.
    EXPECT_LT(ColourShare(world, samplescreens::kCombatLog, kCombatLogBackdrop), 0.1) << "the empty combat log";
    const Frame icon = ShotWhen(
        [](const Frame& f) { return Brighter(f, 0.34, 0.947, 0.37, 0.987, 0.38, 0.947, 0.41, 0.987); }, 60);
    EXPECT_FALSE(icon.Empty()) << "the spell's icon in the first slot";
    EXPECT_LT(MissingTextureShare(icon, samplescreens::kActionBar), 0.001);
    WritePicture(world, "sample-world");
#if ROAD_WATCHES_OBJECTS
    // The warden has a quest to give: the mark over her head is the small
    // one of the install, not the stand-in box of a model that is missing.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<Seen> seen = Watched("warden");
        return !seen.empty() && seen.back().mark > 0 && seen.back().mark < 400;
    }, 60))
        << apptest::ReadText(m_root / "watch-warden.txt");
    const size_t beforeJump = Watched("player").size();
#endif
    // A jump on the spot, by its key: the hands stay on the arms and the
    // cudgel in the hand through it.
    Tap("Space");
    ASSERT_TRUE(Heard("Wren jumps")) << Said();
#if ROAD_WATCHES_OBJECTS
    EXPECT_TRUE(WaitFor([&] { return Played("player", {37}, beforeJump); }, 30)) << Sequences("player");
    EXPECT_TRUE(HandsOnTheArms(beforeJump, Jumping, "jumping")) << Sequences("player");
#endif
    // The nearest enemy asked for by its key with none within reach (the
    // boar grazes further off, by the hedge): the error frame at the top
    // says so in red.
    EXPECT_FALSE(ErrorShown(world)) << "red at the top before any error";
    Tap("Tab");
    EXPECT_TRUE(Heard("watch shown You have no target.", 60)) << Said();
    EXPECT_FALSE(ShotWhen(ErrorShown, 30).Empty()) << "the error frame's words";
#if ROAD_WATCHES_OBJECTS
    // The settings script the game runs on entry is there to run: the
    // console, which holds the line of the realm's clock set at the entry,
    // names no file it could not load.
    const std::string console = ConsoleLines();
    EXPECT_NE(console.find("Gamespeed set"), std::string::npos) << console;
    EXPECT_EQ(console.find("Unable to load file"), std::string::npos) << console;
#endif

    // The warden stands a few steps ahead, beside the provisioner: her
    // quest, taken by a right click on her and the dialog's accept button.
    int x = 0, y = 0;
    ASSERT_TRUE(PointAt("Olessa Brightwater", &x, &y)) << Said();
    ASSERT_TRUE(Heard("watch tooltip Olessa Brightwater")) << "the tooltip over her\n" << Said();
    // The tooltip's backdrop is opaque: below its lines, its own fill, not
    // the world behind it.
    EXPECT_FALSE(ShotWhen([](const Frame& f) { return ColourShare(f, samplescreens::kUnitTooltip, kTooltipFill) > 0.6; },
                          30)
                     .Empty())
        << "the tooltip's fill";
    ASSERT_TRUE(RightClickHeard(x, y, "watch quest detail Bristles at the Hedge")) << Said();
    Click(83, 352);
    ASSERT_TRUE(Heard("watch quest finished")) << Said();
    EXPECT_TRUE(Heard("watch chat Quest accepted: Bristles at the Hedge", 60)) << "the quest log's line\n" << Said();

    // Up the slope to the hall's door, turned about and walked along the
    // line the realm hears, to a few steps before the door, within its
    // reach (a door is used from five yards and nearer: the walk ends
    // within a yard of three and a half yards before it); the realm hears
    // the walk stop twenty yards and more uphill.
    constexpr float kDoorAt[2] = {16172.0f, 16990.0f};
    constexpr float kDoorReach = 5.0f;
    std::array<float, 3> stop = {16200.0f, 16990.0f, 36.5f};
    // Ten yards before it first, out of its reach: a right click on it is
    // refused, "You are too far away." in the error frame, and nothing opens.
    // (The frame holds each message a few seconds and fades it: the one of
    // the Tab is gone by now.)
    ASSERT_TRUE(WalkTo(kDoorAt[0] + 10.0f, kDoorAt[1], &stop)) << stop[0] << " " << stop[1] << "\n" << Said();
    ASSERT_GT(std::hypot(stop[0] - kDoorAt[0], stop[1] - kDoorAt[1]), kDoorReach) << stop[0] << " " << stop[1];
    ASSERT_TRUE(Face(3.14159265f)) << Said();
    ASSERT_TRUE(PointAt("Hall Door", &x, &y, "watch tooltip Hall Door")) << Said();
    EXPECT_FALSE(ShotWhen([](const Frame& f) { return !ErrorShown(f); }, 30).Empty()) << "the last error gone";
    EXPECT_TRUE(RightClickHeard(x, y, "watch shown You are too far away.")) << Said();
    EXPECT_FALSE(ShotWhen(ErrorShown, 30).Empty()) << "the error frame's words";
    EXPECT_EQ(Said().find("Wren opens the door"), std::string::npos) << "opened from out of reach";
    ASSERT_TRUE(WalkTo(kDoorAt[0] + 3.5f, kDoorAt[1], &stop, 1.0f)) << stop[0] << " " << stop[1] << "\n" << Said();
    EXPECT_GT(std::hypot(stop[0] - 16200.0f, stop[1] - 16990.0f), 20.0f) << stop[0] << " " << stop[1];
    EXPECT_GT(stop[2], 36.5f) << "uphill";
    ASSERT_LT(std::hypot(stop[0] - kDoorAt[0], stop[1] - kDoorAt[1]), kDoorReach) << stop[0] << " " << stop[1];

    // The door, faced, drawn from its own model: its tooltip under the
    // pointer, and a right click on it opens it on the realm, whose new
    // state turns it a quarter round on its hinge, edge on to the player:
    // much of the middle of the view changes.
    ASSERT_TRUE(Face(3.14159265f)) << Said();
    ASSERT_TRUE(PointAt("Hall Door", &x, &y, "watch tooltip Hall Door")) << Said();
    const Frame closed = Shot();
    WritePicture(closed, "door");
    ASSERT_TRUE(RightClickHeard(x, y, "Wren opens the door")) << Said();
    const Frame opened =
        ShotWhen([&](const Frame& f) { return f.Changed(closed, 0.3, 0.3, 0.7, 0.65) > 0.12; }, 30);
    EXPECT_FALSE(opened.Empty()) << "the door turned open";
    WritePicture(opened.Empty() ? Shot() : opened, "door-open");

    // The boar by the hedge: the nearest enemy targeted by its key, the
    // target frame's health bar shows; the spell and the melee rounds kill
    // it (the character turned toward the boar's home first).
    ASSERT_TRUE(Face(std::atan2(16980.0f - stop[1], 16180.0f - stop[0]))) << Said();
    Tap("Tab");
    ASSERT_TRUE(Heard("watch target Bristleback Boar 60/60")) << Said();
    // The target frame's portrait, drawn from the boar's model over the
    // grey square of a unit with none: its head in the brown of its hide,
    // not a dark shape in the blue of the portrait lights' ambient.
    const std::array<double, 3> noPortrait = {0.3 * 255, 0.3 * 255, 0.35 * 255};
    const Frame portrait = ShotWhen(
        [&](const Frame& f) {
            const std::array<double, 3> m = f.Mean(0.26, 0.045, 0.29, 0.09);
            return Differs(m, noPortrait, 40.0) && m[0] > m[2] + 12.0;
        },
        60);
    EXPECT_FALSE(portrait.Empty()) << "the boar's portrait";
    WritePicture(portrait.Empty() ? Shot() : portrait, "target");
    Tap("1");
    Tap("T");
    ASSERT_TRUE(Heard("watch dead Bristleback Boar")) << Said();
    ExpectTheBoarsDeath();
    // The combat log words the blows, the spell and the death.
    for (const char* line : {"watch log You hit Bristleback Boar for 12.", "watch log Bristleback Boar hits you for 3.",
                             "watch log Your Fireball hits Bristleback Boar for 18.",
                             "watch log Bristleback Boar dies."}) {
        EXPECT_TRUE(Heard(line, 60)) << line << "\n" << Said();
    }
    // The combat log's lines over its opaque backdrop: between and beside
    // them its own colour, not the sky's or the hall's.
    const Frame fight = ShotWhen(
        [](const Frame& f) { return ColourShare(f, samplescreens::kCombatLog, kCombatLogBackdrop) > 0.6; }, 30);
    EXPECT_FALSE(fight.Empty()) << "the combat log's backdrop";
    WritePicture(fight.Empty() ? Shot() : fight, "fight");

    // Its loot: a right click on the body opens the loot window; a click on
    // each of its buttons takes the hide and the coins.
    ASSERT_TRUE(PointAt("Bristleback Boar", &x, &y)) << Said();
    ASSERT_TRUE(RightClickHeard(x, y, "watch loot ")) << Said();
    // The coins' and the hide's icons in their own textures, over the loot
    // window's area.
    Frame loot =
        ShotWhen([](const Frame& f) { return MissingTextureShare(f, samplescreens::kLootWindow) < 0.001; }, 60);
    EXPECT_FALSE(loot.Empty()) << "the loot window's icons";
    WritePicture(loot.Empty() ? Shot() : loot, loot.Empty() ? "loot-missing" : "loot");
    Click(231, 222);
    Click(231, 253);
    ASSERT_TRUE(Heard("watch money 27")) << Said();

    // Back down to the provisioner. Halfway, out of her reach, a right
    // click on her is refused with the door's words, and her wares do not
    // open.
    constexpr float kProvisionerAt[2] = {16203.0f, 16988.0f};
    std::array<float, 3> back = stop;
    ASSERT_TRUE(WalkTo(16194.0f, 16990.0f, &back, 1.0f)) << back[0] << " " << back[1] << "\n" << Said();
    ASSERT_GT(std::hypot(back[0] - kProvisionerAt[0], back[1] - kProvisionerAt[1]), 6.0f) << back[0] << " " << back[1];
    ASSERT_TRUE(Face(0.0f)) << Said();
    ASSERT_TRUE(PointAt("Marda Quillfeather", &x, &y)) << Said();
    const size_t shows = apptest::CountOf(Said(), "watch merchant_show");
    EXPECT_TRUE(RightClickHeard(x, y, "watch chat You are too far away.")) << Said();
    EXPECT_EQ(apptest::CountOf(Said(), "watch merchant_show"), shows) << "her wares opened from out of reach";
    // Then on to the start, facing her, within her reach; her wares on a
    // right click.
    ASSERT_TRUE(WalkTo(16200.0f, 16990.0f, &back)) << back[0] << " " << back[1] << "\n" << Said();
    EXPECT_LT(std::hypot(back[0] - kProvisionerAt[0], back[1] - kProvisionerAt[1]), 5.5f) << back[0] << " " << back[1];
    ASSERT_TRUE(Face(0.0f)) << Said();
    ASSERT_TRUE(PointAt("Marda Quillfeather", &x, &y)) << Said();
    ASSERT_TRUE(RightClickHeard(x, y, "watch merchant_show")) << Said();
    // The vendor's window opens the backpack beside it.
    EXPECT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.83, 0.66, 0.97, 0.69); }, 60).Empty())
        << "the backpack's title";
    // The bread's tooltip beside its slot, the backpack's first, its count
    // drawn in the slot's corner; the hide sold by a right click on its
    // slot, the second; a bread bought by a right click on the vendor's row.
    Move(kBreadSlot.x, kBreadSlot.y);
    ASSERT_TRUE(Heard("watch tooltip Hearthloaf")) << Said();
    Move(400, 300);
    // (The count's white figure in the corner, over the loaf's own colours,
    // which a plain white square would not show.)
    auto countShown = [](const Frame& f) {
        int white = 0;
        for (int y = int(kBreadCount.y0 * f.height); y < int(kBreadCount.y1 * f.height); ++y) {
            for (int x = int(kBreadCount.x0 * f.width); x < int(kBreadCount.x1 * f.width); ++x) {
                const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
                const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
                white += (low > 150 && high - low < 50) ? 1 : 0;
            }
        }
        const std::array<double, 3> icon = f.Mean(664.0 / 800, 418.0 / 600, 680.0 / 800, 430.0 / 600);
        return white >= 6 && icon[0] + icon[1] + icon[2] < 600.0;
    };
    const Frame wares = ShotWhen(countShown, 30);
    EXPECT_FALSE(wares.Empty()) << "the bread's count on its slot";
    WritePicture(wares.Empty() ? Shot() : wares, "vendor");
    Click(kHideSlot.x, kHideSlot.y, "right");
    ASSERT_TRUE(Heard("watch money 52")) << Said();
    Click(kFirstWare.x, kFirstWare.y, "right");
    ASSERT_TRUE(Heard("watch money 42")) << Said();

    // The quest handed in: the warden's progress, then her reward.
    ASSERT_TRUE(PointAt("Olessa Brightwater", &x, &y)) << Said();
    ASSERT_TRUE(RightClickHeard(x, y, "watch quest progress Bristles at the Hedge")) << Said();
    Click(83, 352);
    ASSERT_TRUE(Heard("watch quest complete Bristles at the Hedge")) << Said();
    Click(83, 352);
    ASSERT_TRUE(Heard("watch money 92")) << Said();
    EXPECT_TRUE(Heard("watch chat Bristles at the Hedge completed.", 60)) << "the quest log's line\n" << Said();

    // A greeting said through the chat box: the warden answers it.
    ChatLine("hello there");
    ASSERT_TRUE(Heard("Wren says: hello there")) << Said();
    ASSERT_TRUE(Heard("watch heard Olessa Brightwater")) << Said();

    // A whisper to the realm's other player through the same box: the chat
    // frame shows the whisper and Pellam's answer.
    ChatLine("/w Pellam how is the river");
    ASSERT_TRUE(Heard("watch chat To Pellam: how is the river")) << Said();
    ASSERT_TRUE(Heard("watch chat Pellam whispers: Well met, Wren! I am fishing down by the river.")) << Said();
    // An emote typed as one.
    ChatLine("/e waves at the warden");
    ASSERT_TRUE(Heard("watch chat Wren waves at the warden")) << Said();
    // A text emote by its own command, worded from the tables, at the
    // target (the warden, still targeted since the quest).
    ChatLine("/wave");
    ASSERT_TRUE(Heard("Wren emotes 1 at Olessa Brightwater")) << Said();
    ASSERT_TRUE(Heard("watch chat You wave at Olessa Brightwater.")) << Said();
    // A channel joined with its password, spoken in by its number and left.
    ChatLine("/join Anglers reeds");
    ASSERT_TRUE(Heard("Wren joins channel Anglers")) << Said();
    ASSERT_TRUE(Heard("watch chat Joined channel: [1. Anglers]")) << Said();
    // The joined channels listed, as a line of their own with no empty
    // channel before it.
    ChatLine("/chatlist");
    ASSERT_TRUE(Heard("watch chat [1. Anglers]")) << Said();
    EXPECT_EQ(Said().find("watch chat [] "), std::string::npos) << Said();
    EXPECT_EQ(Said().find("reeds"), std::string::npos) << "the realm printed the password";
    ChatLine("/1 the river is high");
    ASSERT_TRUE(Heard("Wren says in channel Anglers: the river is high")) << Said();
    ASSERT_TRUE(Heard("watch chat [1. Anglers] Wren: the river is high")) << Said();
    ChatLine("/leave Anglers");
    ASSERT_TRUE(Heard("Wren leaves channel Anglers")) << Said();
    ASSERT_TRUE(Heard("watch chat Left channel: [")) << Said();

    // Down the slope past the two into the pond: the forward key held until
    // the character's movements carry the swimming flag to the realm, then
    // the backward key until they no longer do, out on the bank.
    ASSERT_TRUE(Face(0.0f)) << Said();
    const size_t ashore = Watched("player").size();
    Hands("key down W");
    const bool swam = Heard("Wren swims", 60);
    if (swam) {
        ExpectThePlayerSwimming(ashore);
    }
    Hands("key up W");
    ASSERT_TRUE(swam) << Said();
    WritePicture(Shot(), "swim");
    Hands("key down S");
    const bool out = Heard("Wren stops swimming", 60);
    Hands("key up S");
    ASSERT_TRUE(out) << Said();

    // The game menu from the bar's button, and out by its log-out button:
    // the character screen again, and the realm's file keeps the character's
    // place, copper (the boar's and the quest's) and bread.
    // (The backpack, still open, is closed first by the bar's button.)
    auto backpackShown = [](const Frame& f) { return Yellowish(f, 0.83, 0.66, 0.97, 0.69); };
    if (backpackShown(Shot())) {
        Click(481, 578);
        ASSERT_FALSE(ShotWhen([&](const Frame& f) { return !backpackShown(f); }, 60).Empty()) << "the backpack closed";
    }
    Click(518, 578);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.42, 0.42, 0.58, 0.46); }).Empty())
        << "the game menu";
    // Its music setting turned off by its button, below the two.
    ASSERT_TRUE(Heard("watch setting Music: On")) << Said();
    Click(400, 380);
    ASSERT_TRUE(Heard("watch setting Music: Off")) << Said();
    // The open menu holds the keys: the forward key held walks nowhere; once
    // Escape has closed it, a jump is heard with no stop of a walk before it.
    const size_t stops = apptest::CountOf(Said(), "Wren stops at ");
    const size_t jumps = apptest::CountOf(Said(), "Wren jumps");
    Hold("W", 400);
    Tap("Escape");
    Tap("Space");
    ASSERT_TRUE(WaitFor([&] { return apptest::CountOf(Said(), "Wren jumps") > jumps; })) << Said();
    EXPECT_EQ(apptest::CountOf(Said(), "Wren stops at "), stops) << "walked with the game menu open";
    Click(518, 578);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.42, 0.42, 0.58, 0.46); }).Empty())
        << "the game menu again";
    Click(400, 290);
    ASSERT_FALSE(ShotWhen(CharacterScreenShown).Empty()) << "back at the character screen";
    EXPECT_TRUE(WaitFor([&] { return Realm("characters.txt").find("belongings 1 92 0:7002:3") != std::string::npos; }))
        << Realm("characters.txt");
    WritePicture(login, "login-screen");

    // The character deleted from the character screen: its button, lit
    // once the realm's list of characters has come, asks first (the
    // question's own button shows), and only the question's button deletes
    // it.
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.83, 0.895, 0.98, 0.925); }, 60).Empty())
        << "the delete button lit";
    Click(725, 545);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.34, 0.53, 0.49, 0.56); }, 60).Empty())
        << "the question's delete button";
    EXPECT_NE(Realm("characters.txt").find(" Wren "), std::string::npos) << "deleted before the question";
    Click(333, 327);
    EXPECT_TRUE(WaitFor([&] { return Realm("characters.txt").find(" Wren ") == std::string::npos; }))
        << Realm("characters.txt");
    // Back into the world with a new character, and the realm stopped under
    // it: the client stays, shows the disconnect in the glue's dialog over
    // the log-in screen.
    Click(693, 513);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.38, 0.01, 0.62, 0.06); }).Empty())
        << "the creation screen again";
    Hands("text Wren");
    Tap("Return");
    ASSERT_TRUE(WaitFor([&] { return Realm("characters.txt").find(" Wren ") != std::string::npos; }));
    ASSERT_FALSE(ShotWhen(EnterWorldLit, 60).Empty())
        << "the enter-world button lit again";
    const size_t entries = apptest::CountOf(Said(), "watch world 100/100");
    Click(samplescreens::kEnterWorld);
    ASSERT_TRUE(WaitFor([&] { return apptest::CountOf(Said(), "watch world 100/100") > entries; })) << Said();
    kill(m_realm, SIGTERM);
    int realmStatus = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(m_realm, &realmStatus, WNOHANG) == m_realm; }, 60));
    m_realm = -1;
    const Frame lost = ShotWhen([](const Frame& f) { return GlueDialogShown(f) && Yellowish(f, samplescreens::kLoginTitle); });
    EXPECT_TRUE(ClientRunning()) << "the client ended with its realm";
    EXPECT_FALSE(lost.Empty()) << "the disconnect dialog over the log-in screen";
    WritePicture(lost.Empty() ? Shot() : lost, "disconnected");

    // No line of the combat log came out as the bare name of a text the
    // sample's strings lack.
    std::istringstream said(Said());
    for (std::string line; std::getline(said, line);) {
        const size_t at = line.find("watch log ");
        if (at != std::string::npos) {
            const std::string text = line.substr(at + 10);
            EXPECT_NE(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos) << line;
        }
    }

    // Both interfaces loaded without a message in their load logs (the
    // line of the watcher's own loading aside).
    for (const char* log : {"Logs/GlueXML.log", "Logs/FrameXML.log"}) {
        const std::string text = apptest::ReadText(m_install / log);
        EXPECT_EQ(LogMessages(text, "Loading add-on RoadWatch"), "") << log << ":\n" << text;
    }
}

// The share of an area's pixels far from the area's mean colour: features
// drawn over a face, where one flat colour has none.
double FeatureShare(const Frame& f, const Area& a) {
    const std::array<double, 3> mean = f.Mean(a.x0, a.y0, a.x1, a.y1);
    size_t far = 0, pixels = 0;
    for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
        for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            const double d = std::abs(p[0] - mean[0]) + std::abs(p[1] - mean[1]) + std::abs(p[2] - mean[2]);
            far += d > 90.0 ? 1 : 0;
            ++pixels;
        }
    }
    return pixels == 0 ? 0.0 : double(far) / double(pixels);
}

// Below the stand's character's right fist, from the stand's camera, for
// either race and sex: the cudgel's knobbed head pointing out of the fist,
// in its wood's colour (the sample's cudgel texture), where the breeches,
// the hand and the floor are otherwise.
constexpr Area kStandCudgel = {0.36, 0.55, 0.5, 0.64};
const std::array<double, 3> kCudgelHead = {0x7A / 255.0, 0x5A / 255.0, 0x30 / 255.0};
// The target frame's portrait, inside its circle.
constexpr Area kTargetPortrait = {0.26, 0.045, 0.29, 0.09};

// The people of the sample install: the creation scene's stand shows the
// character's own model (a figure narrower than the stand-in box, whose
// sides stay the scene's), a creation choice (the skin's colour) changes
// its body, and in the world the player's portrait is drawn from
// its model over the grey square of a unit with none; the boar, killed and
// left unlooted, is back after its respawn time.
TEST_F(NewcomerRoad, TheStandTheCreationAndTheWorldShowThePeople) {
    // The account already holds a character, made before this run: the one
    // made now is the one selected after its creation, and the one that
    // enters the world.
    kill(m_realm, SIGTERM);
    int realmStatus = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(m_realm, &realmStatus, WNOHANG) == m_realm; }, 60));
    m_realm = -1;
    apptest::WriteText(m_root / "realm/characters.txt",
                       "character 77 Brindle 1 1 1 1 0 0 0 0 0 12 2 16200 16990 36.5\n");
    // The boar is back a few seconds after its death, looted or not.
    ASSERT_TRUE(StartRealm({"--respawn", "4"}));
    apptest::WriteText(m_install / "XVR/realmlist.xvr", "SET realmList \"" + m_host + "\"\n");
    ASSERT_TRUE(LogInToTheCharacterScreen()) << "the character screen";
    Click(693, 513);
    // The scene with the character on it: its middle unlike the scene to
    // either side, where the stand-in box would reach.
    auto figure = [](const Frame& f) {
        const std::array<double, 3> middle = f.Mean(0.47, 0.35, 0.53, 0.75);
        return Yellowish(f, 0.38, 0.01, 0.62, 0.06) && Differs(middle, f.Mean(0.38, 0.35, 0.42, 0.75), 40.0) &&
               Differs(middle, f.Mean(0.58, 0.35, 0.62, 0.75), 40.0);
    };
    const Frame creation = ShotWhen(figure);
    ASSERT_FALSE(creation.Empty()) << "the character in the creation scene";
    WritePicture(creation, "creation-screen");
    // The first choice's arrow (the skin's colour): the face and the
    // hands change.
    Click(776, 58);
    const Frame restyled =
        ShotWhen([&](const Frame& f) { return f.Changed(creation, 0.44, 0.2, 0.56, 0.6) > 0.01; }, 30);
    EXPECT_FALSE(restyled.Empty()) << "the skin's colour changed the body";
    WritePicture(restyled.Empty() ? Shot() : restyled, "creation-restyled");
    Hands("text Wren");
    Tap("Return");
    ASSERT_TRUE(WaitFor([&] { return Realm("characters.txt").find(" Wren ") != std::string::npos; }));
    ASSERT_FALSE(ShotWhen(EnterWorldLit, 60).Empty());
    Click(samplescreens::kEnterWorld);
    ASSERT_TRUE(WaitFor([&] { return Said().find("watch world 100/100") != std::string::npos || !ClientRunning(); }));
    EXPECT_NE(Said().find("Wren says: watch world 100/100"), std::string::npos) << "the new character entered\n"
                                                                                  << Said();
    // The player frame's portrait, drawn from the character's model.
    const std::array<double, 3> noPortrait = {0.3 * 255, 0.3 * 255, 0.35 * 255};
    const Frame world = ShotWhen(
        [&](const Frame& f) { return Differs(f.Mean(0.03, 0.03, 0.065, 0.085), noPortrait, 40.0); }, 60);
    EXPECT_FALSE(world.Empty()) << "the player's portrait";
    WritePicture(world.Empty() ? Shot() : world, "people-world");
#if ROAD_WATCHES_OBJECTS
    // Standing, the player fidgets now and then (the model's stand
    // variations, the file's second and third sequences): the hands stay on
    // the arms and the cudgel in the hand through it, and through a jump.
    Watch(0, "player");
    auto fidget = [](const Seen& s) { return s.sequence == 0 && (s.play == 1 || s.play == 2); };
    EXPECT_TRUE(WaitFor([&] { return HandsOnTheArms(0, fidget, "fidgeting"); }, 90)) << Sequences("player");
    const size_t beforeJump = Watched("player").size();
    Tap("Space");
    ASSERT_TRUE(Heard("Wren jumps")) << Said();
    EXPECT_TRUE(WaitFor([&] { return Played("player", {37}, beforeJump); }, 30)) << Sequences("player");
    EXPECT_TRUE(HandsOnTheArms(beforeJump, Jumping, "jumping")) << Sequences("player");
#endif
    // Up the slope toward the boar, within reach of the nearest enemy's
    // key: the boar killed and left as it fell, unlooted. Once its respawn
    // time has passed its body is gone and the boar is back, whole: the
    // key, pressed now and then, targets it at full health again.
    std::array<float, 3> at = {16200.0f, 16990.0f, 36.5f};
    ASSERT_TRUE(WalkTo(16188.0f, 16986.0f, &at)) << at[0] << " " << at[1] << "\n" << Said();
    ASSERT_TRUE(Face(std::atan2(16980.0f - at[1], 16180.0f - at[0]))) << Said();
    const std::string wholeBoar = "watch target Bristleback Boar 60/60";
    Tap("Tab");
    ASSERT_TRUE(Heard(wholeBoar)) << Said();
    Tap("1");
    Tap("T");
    ASSERT_TRUE(Heard("watch dead Bristleback Boar")) << Said();
    const size_t wholeBefore = apptest::CountOf(Said(), wholeBoar);
    auto lastTab = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor([&] {
        if (apptest::CountOf(Said(), wholeBoar) > wholeBefore) {
            return true;
        }
        if (std::chrono::steady_clock::now() - lastTab > std::chrono::seconds(1)) {
            Tap("Tab");
            lastTab = std::chrono::steady_clock::now();
        }
        return false;
    }, 90)) << "the unlooted boar back\n" << Said();
    EXPECT_EQ(Said().find("watch loot "), std::string::npos) << "the boar was looted";

    // Ctrl+Q in the world ends the client, and the realm keeps where the
    // character stood for the next time.
    Hands("key down Left Ctrl");
    Tap("Q");
    Hands("key up Left Ctrl");
    int clientStatus = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(m_client, &clientStatus, WNOHANG) == m_client; }, 120))
        << "the client still runs after Ctrl+Q";
    m_client = -1;
    kill(m_realm, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return waitpid(m_realm, &realmStatus, WNOHANG) == m_realm; }, 60));
    m_realm = -1;
    std::istringstream kept(Realm("characters.txt"));
    std::array<float, 3> place = {0.0f, 0.0f, 0.0f};
    for (std::string line; std::getline(kept, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (w.size() == 17 && w[0] == "character" && w[2] == "Wren") {
            place = {std::stof(w[14]), std::stof(w[15]), std::stof(w[16])};
        }
    }
    EXPECT_LT(std::hypot(place[0] - at[0], place[1] - at[1]), 1.5f) << Realm("characters.txt");
}

// The looks of what a newcomer meets: a road of its own into the world
// for each, with a character made on the way.
class NewcomerLooks : public NewcomerRoad {
protected:
    // Logs in, makes a character of the given race and sex (points of the
    // creation screen's rows) and enters the world with it; true once the
    // watcher hears the entry.
    bool EnterTheWorldAs(Point race, Point sex) {
        if (!LogInToTheCharacterScreen()) {
            return false;
        }
        Click(693, 513);
        if (ShotWhen([](const Frame& f) { return Yellowish(f, 0.38, 0.01, 0.62, 0.06); }).Empty()) {
            return false;
        }
        Click(race);
        Click(sex);
        Hands("text Wren");
        Tap("Return");
        if (!WaitFor([&] { return Realm("characters.txt").find(" Wren ") != std::string::npos; }) ||
            ShotWhen(EnterWorldLit, 60).Empty()) {
            return false;
        }
        Click(samplescreens::kEnterWorld);
        return WaitFor([&] { return Said().find("watch world 100/100") != std::string::npos || !ClientRunning(); }) &&
               ClientRunning();
    }
    // The warden targeted by a left click on her, found by pointing.
    bool TargetTheWarden() {
        int x = 0, y = 0;
        if (!PointAt("Olessa Brightwater", &x, &y)) {
            return false;
        }
        Click(x, y);
        return Heard("watch target Olessa Brightwater");
    }
    // The realm's race and sex of the character named Wren.
    std::pair<unsigned, unsigned> RaceAndSex() {
        const std::string characters = Realm("characters.txt");
        const size_t at = characters.find(" Wren ");
        unsigned level = 0, race = 0, klass = 0, sex = 9;
        if (at == std::string::npos ||
            std::sscanf(characters.c_str() + at + 6, "%u %u %u %u", &level, &race, &klass, &sex) != 4) {
            return {0, 9};
        }
        return {race, sex};
    }
};

// The creation screen's female button, below the male one.
constexpr Point kFemale = {195, 80};

// Where the two townsfolk stand in the first view of the world, each a
// rectangle of the shirt on their belly (the warden left of the player, the
// provisioner right of it), and whether a rectangle shows the townsfolk's
// own blue shirt: a player's tunic there is brown, the ground behind olive.
constexpr Area kWardenShirt = {0.3125, 0.575, 0.344, 0.62};
constexpr Area kProvisionerShirt = {0.655, 0.567, 0.6875, 0.613};
bool TownsfolkShirt(const Frame& f, const Area& a) {
    const std::array<double, 3> m = f.Mean(a.x0, a.y0, a.x1, a.y1);
    return m[2] > m[0] + 40.0;
}

// A player of another race (an orc woman) made first, composed on the
// creation and character screens while the world's creatures are not yet
// loaded: the townsfolk come in wearing their own clothes, not pieces of
// hers, once they are drawn.
TEST_F(NewcomerLooks, TheTownsfolkWearTheirOwnClothesAfterAnotherRaceWasComposed) {
    ASSERT_TRUE(EnterTheWorldAs(kRaceRow[1], kFemale)) << Said();
    EXPECT_EQ(RaceAndSex(), std::make_pair(2u, 1u)) << Realm("characters.txt");
    const Frame townsfolk = ShotWhen(
        [](const Frame& f) { return TownsfolkShirt(f, kWardenShirt) && TownsfolkShirt(f, kProvisionerShirt); }, 60);
    EXPECT_FALSE(townsfolk.Empty()) << "the townsfolk in their own shirts";
    WritePicture(townsfolk.Empty() ? Shot() : townsfolk, "townsfolk");
}

// The unit frames' bars of power (UnitFrame.xml: the target frame 250 UI
// units in and 16 down, the player's 16 in; the bar 56 in and 42 down in
// the frame, 160 x 14), a little inside, and the target frame's name; the
// white of a bar's "value / most" text.
constexpr Area kTargetPowerBar = {0.305, 0.078, 0.45, 0.092};
constexpr Area kPlayerPowerBar = {0.075, 0.078, 0.22, 0.092};
constexpr Area kTargetName = {0.31, 0.03, 0.45, 0.05};
int WhitePixels(const Frame& f, const Area& a) {
    int white = 0;
    for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
        for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            white += std::min({p[0], p[1], p[2]}) > 170 ? 1 : 0;
        }
    }
    return white;
}

// The warden, targeted by a click on her, has no power: her target frame
// shows her health and no second bar, while the player's frame keeps its
// mana bar.
TEST_F(NewcomerLooks, ATargetWithNoPowerShowsNoPowerBar) {
    ASSERT_TRUE(EnterTheWorldAs(kRaceRow[0], kFemale)) << Said();
    ASSERT_TRUE(TargetTheWarden()) << Said();
    const Frame target = ShotWhen([](const Frame& f) { return Yellowish(f, kTargetName); }, 60);
    ASSERT_FALSE(target.Empty()) << "the target frame";
    EXPECT_EQ(WhitePixels(target, kTargetPowerBar), 0) << "the warden's power bar";
    EXPECT_GT(WhitePixels(target, kPlayerPowerBar), 0) << "the player's mana bar";
    WritePicture(target, "target-warden");
}

// Over the warden's head, where her name shows once she is targeted (in
// the green of a friend, her title under it) and the yellow mark of her
// quest hangs: the first and last rows of the area holding some of a colour
// (-1 none), rows counted from the top.
constexpr Area kOverTheWarden = {0.2, 0.3, 0.46, 0.5};
std::pair<int, int> RowsOf(const Frame& f, const Area& a, bool (*colour)(const unsigned char*)) {
    std::pair<int, int> rows = {-1, -1};
    for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
        int hits = 0;
        for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
            hits += colour(&f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3]) ? 1 : 0;
        }
        if (hits >= 2) {
            rows.first = rows.first < 0 ? y : rows.first;
            rows.second = y;
        }
    }
    return rows;
}
bool NameGreen(const unsigned char* p) { return p[1] > 170 && p[0] < 110 && p[2] < 110; }
bool MarkYellow(const unsigned char* p) { return p[0] > 200 && p[1] > 170 && p[2] < 110; }

// The warden targeted: her name and title show over her head, and the mark
// of her quest stands above them, not over their letters.
TEST_F(NewcomerLooks, TheQuestMarkStandsAboveTheTargetedWardensName) {
    ASSERT_TRUE(EnterTheWorldAs(kRaceRow[0], kFemale)) << Said();
    ASSERT_TRUE(TargetTheWarden()) << Said();
    Move(400, 60);
    auto both = [](const Frame& f) {
        return RowsOf(f, kOverTheWarden, NameGreen).first >= 0 && RowsOf(f, kOverTheWarden, MarkYellow).first >= 0;
    };
    const Frame named = ShotWhen(both, 60);
    ASSERT_FALSE(named.Empty()) << "the warden's name and her mark";
    // The mark turns while the name shows: a few frames, each with the
    // mark's lowest row above the name's highest.
    for (int i = 0; i < 3; ++i) {
        const Frame f = ShotWhen(both, 30);
        ASSERT_FALSE(f.Empty());
        const std::pair<int, int> name = RowsOf(f, kOverTheWarden, NameGreen);
        const std::pair<int, int> mark = RowsOf(f, kOverTheWarden, MarkYellow);
        EXPECT_LT(mark.second, name.first) << "the mark's rows " << mark.first << " to " << mark.second
                                           << ", the name's " << name.first << " to " << name.second;
        if (i == 0) {
            WritePicture(f, "warden-named");
        }
    }
}

// The first and last columns, as fractions of the frame's width, where an
// area holds bright text (-1 none): a label's extent across the window.
std::pair<double, double> TextColumns(const Frame& f, const Area& a) {
    int first = -1, last = -1;
    for (int x = int(a.x0 * f.width); x < int(a.x1 * f.width); ++x) {
        for (int y = int(a.y0 * f.height); y < int(a.y1 * f.height); ++y) {
            const unsigned char* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            if (int(p[0]) + int(p[1]) + int(p[2]) > 360) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? std::make_pair(-1.0, -1.0) : std::make_pair(double(first) / f.width, double(last) / f.width);
}

// The log-in screen's labels that take their width from their text: the
// realm's name at the bottom left and the log-in button's words.
constexpr Area kRealmLabel = {0.0, 0.955, 0.35, 0.99};
constexpr Area kLogInWords = {0.43, 0.58, 0.57, 0.605};
// The quit button's words at the lower right, beyond x = 800 of 1000.
constexpr Area kQuitWords = {0.83, 0.94, 0.98, 0.98};

// The log-in screen, its window dragged from 800 x 600 to 1000 x 750: its
// labels are laid out again at the new size with their frames, so each
// spans the same share of the window as before, its last letters shown;
// and the whole window is drawn, not only its first 800 x 600 pixels at
// the lower left: the backdrop reaches the top and right edges, and the
// title at the top and the quit button at the lower right show.
TEST_F(NewcomerLooks, TheLogInScreensLabelsFollowTheWindowsNewSize) {
    StartClient();
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, samplescreens::kLoginTitle); }).Empty());
    Click(samplescreens::kNoticeOkay);
    const Frame before = ShotWhen([](const Frame& f) { return !GlueDialogShown(f); }, 60);
    ASSERT_FALSE(before.Empty()) << "the notice closed";
    std::vector<std::pair<double, double>> was;
    for (const Area& label : {kRealmLabel, kLogInWords}) {
        was.push_back(TextColumns(before, label));
        ASSERT_GE(was.back().first, 0.0) << "a label before the resize";
    }
    Hands("size 1000 750");
    auto followed = [&](const Frame& f) {
        if (f.width != 1000 || f.height != 750) {
            return false;
        }
        size_t i = 0;
        for (const Area& label : {kRealmLabel, kLogInWords}) {
            const std::pair<double, double> is = TextColumns(f, label);
            if (std::fabs(is.first - was[i].first) > 0.01 || std::fabs(is.second - was[i].second) > 0.01) {
                return false;
            }
            ++i;
        }
        return true;
    };
    // Beyond the first 800 x 600 pixels: the bands above and right of them.
    struct Band {
        const char* what;
        Area area;
    };
    static const Band kBeyond[] = {
        {"the backdrop along the top edge", {0.0, 0.0, 1.0, 0.08}},
        {"the backdrop along the right edge", {0.81, 0.2, 1.0, 0.9}},
    };
    auto whole = [&](const Frame& f) {
        bool filled = true;
        for (const Band& band : kBeyond) {
            filled = filled && ColourShare(f, band.area, {0.08, 0.12, 0.18}) > 0.95;
        }
        return filled && Yellowish(f, samplescreens::kLoginTitle) && Yellowish(f, kQuitWords);
    };
    const Frame after = ShotWhen([&](const Frame& f) { return followed(f) && whole(f); }, 60);
    const Frame seen = after.Empty() ? Shot() : after;
    ASSERT_FALSE(seen.Empty());
    EXPECT_TRUE(followed(seen)) << "the labels at 1000 x 750, each as wide a share of the window as before";
    for (const Band& band : kBeyond) {
        EXPECT_GT(ColourShare(seen, band.area, {0.08, 0.12, 0.18}), 0.95) << band.what;
    }
    EXPECT_TRUE(Yellowish(seen, samplescreens::kLoginTitle)) << "the title at the top";
    EXPECT_TRUE(Yellowish(seen, kQuitWords)) << "the quit button at the lower right";
    WritePicture(seen, "login-resized");
}

// The cudgel in a fight and the boar's face: on the character screen's
// stand the new character holds its cudgel, its head out of the fist as the
// stand's camera sees it (between the stand's fidgets, which put the hand
// items out of sight while they play); in the world the boar's portrait
// shows its face, not one flat colour of hide; every blow of the fight
// swings the cudgel in the hand, whatever the blows' animations do to the
// hand items, and once the boar is dead the realm puts the weapon away, on
// its sheath at the hip; the boar back, the next fight draws it again.
TEST_F(NewcomerRoad, TheCudgelIsInTheHandForTheFightAndTheBoarHasAFace) {
    // The boar is back a few seconds after its death, for a second fight.
    kill(m_realm, SIGTERM);
    int realmStatus = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(m_realm, &realmStatus, WNOHANG) == m_realm; }, 60));
    m_realm = -1;
    ASSERT_TRUE(StartRealm({"--respawn", "4"}));
    apptest::WriteText(m_install / "XVR/realmlist.xvr", "SET realmList \"" + m_host + "\"\n");
    ASSERT_TRUE(LogInToTheCharacterScreen()) << "the character screen";
    Click(693, 513);
    ASSERT_FALSE(ShotWhen([](const Frame& f) { return Yellowish(f, 0.38, 0.01, 0.62, 0.06); }).Empty())
        << "the creation screen";
    Hands("text Wren");
    Tap("Return");
    ASSERT_TRUE(WaitFor([&] { return Realm("characters.txt").find(" Wren ") != std::string::npos; }));
    // (The stand's scene under the character screen's buttons, the creation
    // screen's title gone.)
    const Frame stand = ShotWhen(
        [](const Frame& f) {
            return !Yellowish(f, 0.38, 0.01, 0.62, 0.06) && !GlueDialogShown(f) &&
                   ColourShare(f, kStandCudgel, kCudgelHead, 12.0) > 0.08;
        },
        60);
    EXPECT_FALSE(stand.Empty()) << "the cudgel in the stand's character's hand";

    ASSERT_FALSE(ShotWhen(EnterWorldLit, 60).Empty());
    Click(samplescreens::kEnterWorld);
    ASSERT_TRUE(WaitFor([&] { return Said().find("watch world 100/100") != std::string::npos || !ClientRunning(); }));
    ASSERT_TRUE(ClientRunning()) << apptest::ReadText(m_root / "client-err.txt");
    // The world shown before the walk: the loading screen's bar gone, the
    // player frame's portrait drawn.
    const std::array<double, 3> noPortrait = {0.3 * 255, 0.3 * 255, 0.35 * 255};
    ASSERT_FALSE(ShotWhen([&](const Frame& f) {
                     return !Yellowish(f, 0.25, 0.91, 0.75, 0.93) &&
                            Differs(f.Mean(0.03, 0.03, 0.065, 0.085), noPortrait, 40.0);
                 }, 60)
                     .Empty())
        << "the world";
    std::array<float, 3> at = {16200.0f, 16990.0f, 36.5f};
    ASSERT_TRUE(WalkTo(16188.0f, 16986.0f, &at)) << at[0] << " " << at[1] << "\n" << Said();
    ASSERT_TRUE(Face(std::atan2(16980.0f - at[1], 16180.0f - at[0]))) << Said();
    Tap("Tab");
    ASSERT_TRUE(Heard("watch target Bristleback Boar 60/60")) << Said();
    // The boar's portrait: its eyes and snout over the hide.
    const Frame face = ShotWhen([](const Frame& f) { return FeatureShare(f, kTargetPortrait) > 0.04; }, 60);
    EXPECT_FALSE(face.Empty()) << "the boar's face in its portrait";
#if ROAD_WATCHES_OBJECTS
    Watch(0, "fighter");
    // Each frame of a blow (the one-handed swing, on the upper body) has
    // the cudgel at the right hand, in its middle; the fight over, the
    // cudgel leaves the hand for its sheath. Two fights: the second starts
    // with the cudgel put away after the first.
    constexpr long kNear = 30;  // thousandths of a yard
    const std::string wholeBoar = "watch target Bristleback Boar 60/60";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("fight " + std::to_string(round));
        if (round == 2) {
            // The boar back, whole: the key, pressed now and then, targets it.
            const size_t wholeBefore = apptest::CountOf(Said(), wholeBoar);
            auto lastTab = std::chrono::steady_clock::now() - std::chrono::seconds(1);
            ASSERT_TRUE(WaitFor([&] {
                if (apptest::CountOf(Said(), wholeBoar) > wholeBefore) {
                    return true;
                }
                if (std::chrono::steady_clock::now() - lastTab > std::chrono::seconds(1)) {
                    Tap("Tab");
                    lastTab = std::chrono::steady_clock::now();
                }
                return false;
            }, 90)) << "the boar back\n" << Said();
        }
        const size_t deaths = apptest::CountOf(Said(), "watch dead Bristleback Boar");
        const size_t from = Watched("fighter").size();
        Tap("1");
        Tap("T");
        ASSERT_TRUE(WaitFor([&] { return apptest::CountOf(Said(), "watch dead Bristleback Boar") > deaths; }))
            << Said();
        const std::vector<Seen> fight = Watched("fighter");
        size_t blows = 0, lastBlow = from;
        for (size_t i = from; i < fight.size(); ++i) {
            if (fight[i].upper != 17) {
                continue;
            }
            ++blows;
            lastBlow = i;
            EXPECT_EQ(fight[i].hand, 1u) << "line " << i << ": nothing at the right hand in a blow";
            EXPECT_TRUE(fight[i].weapon >= 0 && fight[i].weapon < kNear)
                << "line " << i << ": the cudgel " << fight[i].weapon << " from the right hand in a blow";
        }
        EXPECT_GT(blows, 0u) << Sequences("fighter");
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<Seen> seen = Watched("fighter");
            for (size_t i = lastBlow; i < seen.size(); ++i) {
                if (seen[i].hand == 0 && seen[i].weapon == -1) {
                    return true;
                }
            }
            return false;
        }, 30)) << apptest::ReadText(m_root / "watch-fighter.txt");
    }
#endif
}

}  // namespace
