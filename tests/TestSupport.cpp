/*
 * Gives the test suites their shared tools: temporary folders removed with their contents, a
 * settings folder redirected for a scope, and per-process copies of the real level and
 * damaged-input folders. It also reads and writes whole files, builds picture headers and sparse
 * files, and runs programs or work in child processes. StartProgram forks and sets limits only in
 * the child, and WaitForChild reaps it and records its status, peak memory and any timeout.
 * RunProgramOnce and RunInChild pair these two steps.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/Files.h"
#include "platform/Settings.h"

namespace lithoscope::test {

namespace {
// lstat does not follow links, so a symbolic link is unlinked rather than entered. A folder's
// children go first, which rmdir needs; a missing path returns at once.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") RemoveTree(path + "/" + n);
            }
            ::closedir(d);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// Entries starting with a dot are skipped, and files ending in "_log.txt" are left out. The
// unsupported flag passes to everything below, so "x/unsupported/a/b.tr2" is marked unsupported.
void Walk(const std::string& dir, bool unsupported, std::vector<RealLevel>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == ".." || n[0] == '.') continue;
        std::string full = dir + "/" + n;
        // The size check keeps compare in range for names shorter than the suffix.
        if (IsDirectory(full))
            Walk(full, unsupported || n == "unsupported", out);
        else if (n.size() < 8 || n.compare(n.size() - 8, 8, "_log.txt") != 0)
            out.push_back({full, unsupported});
    }
    ::closedir(d);
}
}  // namespace

// mkdtemp fills in the XXXXXX in place, so it needs a writable, terminated buffer. An empty TMPDIR
// counts as unset.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lithoscope-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

// dir_ is built before this body runs, so its folder exists. ReloadSettings has to follow setenv
// for settings to be read from the new folder.
ScopedConfigDir::ScopedConfigDir() {
    if (const char* p = std::getenv("LITHOSCOPE_CONFIG_DIR")) {
        previous_ = p;
        hadPrevious_ = true;
    }
    ::setenv("LITHOSCOPE_CONFIG_DIR", dir_.path().c_str(), 1);
    ReloadSettings();
}

// Puts back the earlier value, or removes the variable if there was none, then reloads so later
// settings come from there.
ScopedConfigDir::~ScopedConfigDir() {
    if (hadPrevious_)
        ::setenv("LITHOSCOPE_CONFIG_DIR", previous_.c_str(), 1);
    else
        ::unsetenv("LITHOSCOPE_CONFIG_DIR");
    ReloadSettings();
}

std::string RealLevelsDir() {
    // A set variable wins even when it names no folder; the result is then "" instead of the
    // default.
    if (const char* p = std::getenv("LITHOSCOPE_LEVELS_DIR")) return IsDirectory(p) ? p : "";
    std::string d = std::string(LITHOSCOPE_SOURCE_DIR) + "/../shared/testdata/levels";
    return IsDirectory(d) ? d : "";
}

std::string DamagedInputsDir() {
    if (const char* p = std::getenv("LITHOSCOPE_DAMAGED_DIR")) return IsDirectory(p) ? p : "";
    std::string d = std::string(LITHOSCOPE_SOURCE_DIR) + "/../shared/testdata/damaged";
    return IsDirectory(d) ? d : "";
}

namespace {
// Copies of every file below dir in a folder of this process's own, sorted by path, with
// the same names and sub-folders: loading a level writes its log beside it, and the shared
// files must stay as they are.
std::vector<RealLevel> CopiesOf(std::string dir) {
    // Trailing slashes are trimmed so that substr(dir.size()) leaves a relative path starting with
    // '/'. For example, "/d/" becomes "/d", and "/d/a/b.tr2" becomes "/a/b.tr2".
    std::vector<RealLevel> copies;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return copies;
    std::vector<RealLevel> originals;
    Walk(dir, false, originals);
    // Static so that every copy's folder lives until the process ends.
    static std::vector<std::unique_ptr<TempDir>> folders;
    folders.push_back(std::make_unique<TempDir>());
    for (const RealLevel& level : originals) {
        std::string relative = level.path.substr(dir.size());
        std::string target = folders.back()->path();
        size_t start = 0;
        // For "/a/b/c.tr2" the loop appends "/a", then "/b", making each folder, and ends with
        // "/c.tr2". mkdir on a folder made for an earlier file simply fails.
        for (size_t slash; (slash = relative.find('/', start + 1)) != std::string::npos;
             start = slash) {
            target += relative.substr(start, slash - start);
            ::mkdir(target.c_str(), 0777);
        }
        target += relative.substr(start);
        WriteFileBytes(target, ReadFileBytes(level.path));
        copies.push_back({target, level.unsupported});
    }
    // Sorted because readdir gives no defined order.
    std::sort(copies.begin(), copies.end(),
              [](const RealLevel& a, const RealLevel& b) { return a.path < b.path; });
    return copies;
}
}  // namespace

std::vector<RealLevel> RealLevelFiles() {
    // The copies are made once, on the first call; later calls return the same list.
    static const std::vector<RealLevel> copies = CopiesOf(RealLevelsDir());
    return copies;
}

std::vector<std::string> DamagedInputFiles() {
    static const std::vector<RealLevel> copies = CopiesOf(DamagedInputsDir());
    std::vector<std::string> paths;
    for (const RealLevel& c : copies) paths.push_back(c.path);
    return paths;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> v;
    if (!ReadWholeFile(path, v)) throw std::runtime_error("can't read " + path);
    return v;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("can't write " + path);
    // An empty vector still leaves an empty file.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

namespace {
// Little-endian unless bigEndian. Put(out, 0x1234, 2) appends 0x34 0x12, and with bigEndian it
// appends 0x12 0x34.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes, bool bigEndian = false) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
}
std::vector<uint8_t> TgaRunLength(uint32_t width, uint32_t height, uint64_t packets) {
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put(out, width, 2);
    Put(out, height, 2);
    out.push_back(32);
    out.push_back(0x28);  // top row first, 8 bits of alpha
    for (uint64_t i = 0; i < packets; ++i) out.insert(out.end(), {0xFF, 10, 20, 30, 255});  // 128 pixels
    return out;
}
}  // namespace

std::vector<uint8_t> PictureHeader(const std::string& extension, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    // Always 16 packets, whatever width and height declare. An unknown extension returns an empty
    // vector.
    if (extension == ".tga") return TgaRunLength(width, height, 16);
    if (extension == ".png") {
        out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        Put(out, 13, 4, true);
        out.insert(out.end(), {'I', 'H', 'D', 'R'});
        Put(out, width, 4, true);
        Put(out, height, 4, true);
        out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // RGBA, 8 bits; the CRC
    } else if (extension == ".gif") {
        out = {'G', 'I', 'F', '8', '9', 'a'};
        Put(out, width, 2);
        Put(out, height, 2);
        out.insert(out.end(), {0, 0, 0, 0x3B});
    } else if (extension == ".jpg") {
        out = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8};  // a baseline frame of 3 components
        Put(out, height, 2, true);
        Put(out, width, 2, true);
        out.insert(out.end(), {3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 0xFF, 0xD9});
    } else if (extension == ".bmp") {
        out = {'B', 'M'};
        Put(out, 54, 4);
        Put(out, 0, 4);
        Put(out, 54, 4);
        Put(out, 40, 4);
        Put(out, width, 4);
        Put(out, height, 4);
        Put(out, 1, 2);
        Put(out, 32, 2);
        for (int i = 0; i < 6; ++i) Put(out, 0, 4);
    }
    return out;
}

std::vector<uint8_t> PlainRunLengthTga(uint32_t width, uint32_t height) {
    // Packets are rounded up: 100 x 3 = 300 pixels needs (300 + 127) / 128 = 3 packets. The 64-bit
    // product keeps large sizes from wrapping.
    return TgaRunLength(width, height, (uint64_t(width) * height + 127) / 128);
}

// ftruncate sets the length without writing data, so no blocks are allocated. The descriptor is
// closed even when the truncation fails.
void WriteSparseFile(const std::string& path, uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::ftruncate(fd, off_t(bytes)) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("can't write " + path);
}

std::string ProgramPath() { return LITHOSCOPE_BINARY; }

uid_t ThrowawayUserId() { return uid_t(1500000000 + ::getpid() % 100000000); }

// argv points into store, built before the fork, so its strings stay alive through execv. In the
// child, a failed setup exits 126 and a failed execv exits 127.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& words,
                   const ProgramSetup& setup, int input, const std::string& outPath) {
    std::vector<std::string> store{program};
    store.insert(store.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : store) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int output = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0 || ::chdir(setup.cwd.c_str()) != 0) ::_exit(126);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        // All limits are set after the fork, so they bind only the started program and never the
        // test.
        const rlimit noCore{0, 0};  // Ctrl+\ and the like dump no core
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (setup.addressLimit) {
            const rlimit space{setup.addressLimit, setup.addressLimit};
            ::setrlimit(RLIMIT_AS, &space);
        }
        if (setup.fileSizeLimit) {
            const rlimit size{setup.fileSizeLimit, setup.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_DFL);
        }
        if (setup.processLimit) {
            const rlimit processes{setup.processLimit, setup.processLimit};
            // As root, supplementary groups are dropped and the gid set before setuid, since after
            // setuid the process can no longer change them.
            if (::setrlimit(RLIMIT_NPROC, &processes) != 0) ::_exit(126);
            const uid_t user = ThrowawayUserId();
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(126);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // These are set after DISPLAY is removed, so setup.env can put a display back.
        for (const auto& [name, value] : setup.env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // The child has its own copy through dup2, so the parent's is closed here.
    if (input >= 0) ::close(input);
    return pid;
}

namespace {
// Waits for a child until its end or the deadline (then kills it).
void WaitForChild(pid_t pid, int timeoutSeconds, ProgramRun& r) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int wstatus = 0;
    struct rusage usage {};
    for (;;) {
        if (::wait4(pid, &wstatus, WNOHANG, &usage) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &wstatus, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.status = 128 + WTERMSIG(wstatus);
    r.peakKb = usage.ru_maxrss;
}
}  // namespace

ProgramRun RunInChild(const std::function<int()>& work, uint64_t extraBytes, int timeoutSeconds) {
    ProgramRun r;
    // Flushing before the fork keeps buffered output from being written twice, by parent and
    // child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The peak from here on: the pages shared with the parent stay counted.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
#ifndef __SANITIZE_ADDRESS__
        unsigned long long mappedKb = 0;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmSize: %llu kB", &mappedKb) == 1) break;
            std::fclose(f);
        }
        // With VmSize 200000 kB and extraBytes 1 GiB, the bound is 204800000 + 1073741824 bytes.
        // If no VmSize line is read, the bound is extraBytes alone.
        const rlimit space{mappedKb * 1024 + extraBytes, mappedKb * 1024 + extraBytes};
        ::setrlimit(RLIMIT_AS, &space);
#else
        (void)extraBytes;
#endif
        int status = 125;
        try {
            status = work();
        } catch (...) {
            // A thrown exception is reported as 124, kept apart from work's own results.
            status = 124;
        }
        // _exit neither flushes stdio nor runs static destructors, so the parent's static TempDirs
        // are not removed by the child.
        std::fflush(nullptr);
        ::_exit(status);
    }
    // On a failed fork the result keeps status -1.
    if (pid < 0) return r;
    WaitForChild(pid, timeoutSeconds, r);
    return r;
}

ProgramRun RunProgramOnce(const std::string& program, const std::vector<std::string>& words,
                          const ProgramSetup& setup) {
    ProgramRun r;
    TempDir out;
    const std::string outPath = out.file("output.txt");
    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps the write end out of the child; the read end survives because dup2 onto 0
    // clears the flag.
    if (setup.inputPipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) return r;
    // The write end stays open here: reads would block.
    const int input = setup.inputPipe ? pipeFds[0] : ::open("/dev/null", O_RDONLY);
    const pid_t pid = StartProgram(program, words, setup, input, outPath);
    if (pid < 0) return r;
    WaitForChild(pid, setup.timeoutSeconds, r);
    // Closed only after the child has ended, so the child never sees end of input while running.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    std::vector<uint8_t> bytes;
    // The output folder is removed on return, so the output is read here first.
    if (ReadWholeFile(outPath, bytes)) r.output.assign(bytes.begin(), bytes.end());
    return r;
}

}  // namespace lithoscope::test
