// Cold start of the program on an X server: from exec to the main window being mapped, and the
// resident memory 3 s later; median of N runs, each with a fresh home. Run through
// bench/coldstart.sh, which provides the X server (Xvfb, no window manager).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Returns the window's name, or an empty string when it has none.
std::string WindowName(Display* d, Window w) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(d, w, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

// atof stops at the " kB" suffix, so the kB value is read directly and converted to MiB. Returns 0
// once the process is gone.
double RssMiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: coldstart_probe PROGRAM [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    std::vector<double> times, rss;
    for (int run = 0; run < runs; ++run) {
        char home[] = "/tmp/sonavire-coldstart-XXXXXX";
        if (!mkdtemp(home))
            return 1;
        // SubstructureNotify on the root window reports MapNotify for top-level windows. XSync
        // with True discards queued events, so windows mapped before this run cannot end the wait.
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, True);
        // Taken before fork, so the time includes fork and exec.
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("HOME", home, 1);
            // Every XDG directory is placed under the fresh home, so no configuration or cache
            // from an earlier run is found.
            for (const char* v :
                 {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
                const std::string dir = std::string(home) + "/" + v;
                mkdir(dir.c_str(), 0700);
                setenv(v, dir.c_str(), 1);
            }
            execl(argv[1], argv[1], static_cast<char*>(nullptr));
            _exit(127);
        }
        double ms = -1;
        // Waits for the first mapped window named "Sonavire". Maps of any other windows are
        // skipped.
        while (ms < 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type != MapNotify)
                continue;
            if (WindowName(display, e.xmap.window) == "Sonavire")
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count();
        }
        // Resident memory is read 3 s after the map, and the process is then terminated and its
        // home removed.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        rss.push_back(RssMiB(pid));
        times.push_back(ms);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::system((std::string("rm -rf ") + home).c_str());
        std::printf("run %d: mapped after %.1f ms, %.1f MiB resident 3 s later\n", run + 1, ms,
                    rss.back());
    }
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    // The median is the middle sorted element, the upper one for an even count.
    std::printf("median: mapped after %.1f ms, %.1f MiB resident\n", times[times.size() / 2],
                rss[rss.size() / 2]);
    return 0;
}
