// pdflinks_bench: how long one process takes to read a book's hot-area data through libpdflinks,
// by path and through a pread getBlock, against qpdf's own tool reading the same stream
// ("qpdf --show-object=N --filtered-stream-data"). Rounds interleave the contestants; the
// figures are medians with their spread, the in-process phases and the bytes through getBlock.
// A read that fails counts as a failure and makes the exit status non-zero.
//
//   pdflinks_bench [--rounds N] [--books DIR]     DIR defaults to books made by make_pdf.py
//   pdflinks_bench --read-once path|block BOOK    one read, as the main program does it
#include "bench/BenchReport.h"
#include "libpdflinks/PdfLinks.h"
#include "platform/FileHandle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <qpdf/QPDF.hh>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp, so each child runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Backs the block mode. ReadOnce keeps it on its stack and passes its address as the callback
// parameter, so it must outlive the reader.
struct TPreadSource {
    platform::TFileHandle file;
    unsigned long bytes = 0;

    // Returns 1 only when the whole range was read; a short read, as at the end of the file, gives
    // 0.
    static int GetBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
    {
        auto* source = static_cast<TPreadSource*>(param);
        // Counts bytes asked for, before the read: two requests for the same 512 bytes add 1024,
        // and a failed one still counts.
        source->bytes += size;
        return source->file.ReadAt(static_cast<int64_t>(position), buffer, size) == static_cast<int64_t>(size);
    }
};

// The child: open, size, version, block, close; prints the phases in ms and the getBlock bytes.
int ReadOnce(const std::string& mode, const std::string& path)
{
    TPreadSource source;
    ZavFileAccess access{0, &TPreadSource::GetBlock, &source};
    if (mode == "block") {
        if (!source.file.Open(path, platform::EOpenMode::ReadRegular))
            return 1;
        access.fileLength = static_cast<unsigned long>(source.file.Size());
    }
    // In any mode but "block" the access pointer stays null, GetBlock is not reached and the
    // printed byte total remains 0.
    ZavReaderParam param{0, mode == "block" ? &access : nullptr};
    Clock::time_point t = Clock::now();
    ZavDataReader* reader = OpenZAVDataReader(path.c_str(), &param);
    const double open = MsSince(t);
    if (!reader)
        return 1;
    t = Clock::now();
    // With a null buffer the result is taken as the data's size, which sizes the block for the
    // copy below.
    const int size = ReadZAVData(reader, nullptr, 0, 1);
    const double sizeMs = MsSince(t);
    t = Clock::now();
    const int version = ReadZAVData(reader, nullptr, 0, 2);
    const double versionMs = MsSince(t);
    // Zero-filled by the system allocator, as the main program's buffer is.
    auto* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1));
    t = Clock::now();
    // A failed allocation leaves copied at 0, so the child exits with 1.
    const int copied = block ? ReadZAVData(reader, block, size, 1) : 0;
    const double copyMs = MsSince(t);
    std::free(block);
    t = Clock::now();
    CloseZAVDataReader(reader);
    const double closeMs = MsSince(t);
    // Record parses the first six fields in this order, so a change here needs the same change
    // there; size and version are for a person running the mode by hand.
    std::printf("%.3f %.3f %.3f %.3f %.3f %lu %d %d\n", open, sizeMs, versionMs, copyMs, closeMs, source.bytes, size,
                version);
    return size > 0 && copied == 1 ? 0 : 1;
}

// Runs a program with stdout into a pipe (or /dev/null) and stderr to /dev/null; the wall time in
// ms, -1 when it failed. qpdf's tool ends with 3 when it only warned (a rebuilt xref table).
double RunTimed(const std::vector<std::string>& args, std::string* output, bool warningsAreFine = false)
{
    int out[2] = {-1, -1};
    if (output && pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // These pointers borrow the strings in args, and the array must end with a null for the spawn
    // call.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Started before the spawn, so the wall time includes creating the process, loading it and its
    // exit.
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent must drop its own write end first; while it stays open, read never reports
        // end of file and the loop would hang.
        close(out[1]);
        char buffer[512];
        ssize_t n;
        // Drained to the end before waitpid, because a child blocked on a full pipe could not
        // exit.
        while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
            output->append(buffer, static_cast<size_t>(n));
        close(out[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = MsSince(start);
    // A child killed by a signal fails here. Exit status 3 passes only with warningsAreFine: the
    // qpdf runs then keep their time, while any other program gets -1.
    const bool ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || (warningsAreFine && WEXITSTATUS(status) == 3));
    return ok ? ms : -1;
}

// The object number of the data stream, for the qpdf tool; found once, untimed.
int DataObject(const std::string& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    QPDFObjectHandle isli = pdf.getTrailer().getKey("/Root").getKey("/ISLI-ZAVPages");
    // A PDF stream is always an indirect object, so this key's reference carries the number that
    // --show-object takes.
    return isli.getKey("/ZAVHotAreaData").getObjGen().getObj();
}

// One contestant's figures for one book. Only successful runs enter wall; the others just raise
// failed. The phases and bytes are filled by Record and stay empty for qpdf.
struct TSeries {
    std::vector<double> wall;
    int failed = 0;
    // The five inner vectors exist from the start, so Record can append and Print can test the
    // first without a size check.
    std::vector<std::vector<double>> phases = std::vector<std::vector<double>>(5);
    unsigned long bytes = 0;
};

// Sorts its own copy, leaving the caller's order alone. For 3, 1, 2, 10 the middle pair is 2 and
// 3, giving 2.5; for 5, 1, 9 it gives 5. No values give 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Record(TSeries& series, double wall, const std::string& output)
{
    series.wall.push_back(wall);
    double p[5] = {0, 0, 0, 0, 0};
    unsigned long bytes = 0;
    // All six fields must parse before any phase is stored, which keeps the five phase lists
    // equally long. The wall time is kept either way.
    if (std::sscanf(output.c_str(), "%lf %lf %lf %lf %lf %lu", &p[0], &p[1], &p[2], &p[3], &p[4], &bytes) == 6) {
        for (int i = 0; i < 5; ++i)
            series.phases[static_cast<size_t>(i)].push_back(p[i]);
        // Overwritten by each run, not summed, so Print shows the last run's total.
        series.bytes = bytes;
    }
}

void Print(const std::string& book, const std::map<std::string, TSeries>& results, long fileSize, int object)
{
    std::printf("\n%s (%ld bytes, data stream object %d)\n", book.c_str(), fileSize, object);
    std::printf("  %-22s %9s %9s %9s   %s\n", "contestant", "median", "min", "max",
                "phases open/size/version/copy/close (median ms)");
    for (const auto& [name, s] : results) {
        // A contestant whose runs all failed has no figures, and min_element on an empty range
        // must not be dereferenced.
        if (s.wall.empty())
            continue;
        std::printf("  %-22s %7.2fms %7.2fms %7.2fms", name.c_str(), Median(s.wall),
                    *std::min_element(s.wall.begin(), s.wall.end()), *std::max_element(s.wall.begin(), s.wall.end()));
        if (!s.phases[0].empty()) {
            std::printf("   %.2f/%.2f/%.2f/%.2f/%.2f", Median(s.phases[0]), Median(s.phases[1]), Median(s.phases[2]),
                        Median(s.phases[3]), Median(s.phases[4]));
            if (s.bytes)
                std::printf("  getBlock %lu bytes", s.bytes);
        }
        std::printf("\n");
    }
}

std::string MakeBooks()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array. An empty
    // result tells main that no books were made.
    char folder[] = "/tmp/pdflinks_bench.XXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string script = std::string(TAVELO_SOURCE_PATH) + "/tests/fixtures/make_pdf.py";
    if (RunTimed({TAVELO_PYTHON3_PATH, script, "--bench-set", folder}, nullptr) < 0)
        return std::string();
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    // The rounds below start this same program again with these arguments, so this must be handled
    // before the options; otherwise each child would run a whole benchmark.
    if (argc == 4 && std::strcmp(argv[1], "--read-once") == 0)
        return ReadOnce(argv[2], argv[3]);
    int rounds = 15;
    std::string folder;
    // Options are read in pairs; an unknown name is skipped with its value, and a lone last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--books") == 0)
            folder = argv[i + 1];
    }
    // Noted before folder is filled in, so the cleanup removes only a folder made here, not one
    // given with --books.
    const bool madeBooks = folder.empty();
    if (madeBooks)
        folder = MakeBooks();
    if (folder.empty()) {
        benchreport::TReport report("pdflinks_bench");
        report.Invalid("hot-area data", "the benchmark books could not be made");
        return report.Finish();
    }
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return 1;
    const std::vector<std::string> books = {"bench.pdf", "bench_objstream.pdf", "bench_brokenxref.pdf"};
    std::map<std::string, std::map<std::string, TSeries>> results;
    std::map<std::string, int> objects;
    for (const std::string& book : books)
        objects[book] = DataObject(folder + "/" + book);
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& book : books) {
            const std::string path = folder + "/" + book;
            for (const char* mode : {"path", "block"}) {
                std::string output;
                const double ms = RunTimed({self, "--read-once", mode, path}, &output);
                TSeries& series = results[book][std::string("libpdflinks ") + mode];
                if (ms >= 0)
                    Record(series, ms, output);
                else
                    ++series.failed;
            }
            // The null output sends the stream data to /dev/null, so this time includes no pipe
            // reading by the parent.
            const double ms = RunTimed(
                {"qpdf", "--show-object=" + std::to_string(objects[book]), "--filtered-stream-data", path}, nullptr,
                true);
            TSeries& qpdf = results[book]["qpdf --show-object"];
            if (ms >= 0)
                qpdf.wall.push_back(ms);
            else
                ++qpdf.failed;
        }
    }
    std::printf("%d interleaved rounds, one process per read\n", rounds);
    for (const std::string& book : books)
        Print(book, results[book], static_cast<long>(platform::FileSize(folder + "/" + book)), objects[book]);
    // Done after printing, since the file sizes are read from these books.
    if (madeBooks)
        std::filesystem::remove_all(folder);
    benchreport::TReport report("pdflinks_bench");
    // Carries the failures along with the times, so a contestant that failed in some rounds is not
    // reported on its good ones alone.
    const auto samples = [](const TSeries& series) {
        benchreport::TSamples out;
        for (const double ms : series.wall)
            out.Add(ms);
        out.Fail(series.failed);
        return out;
    };
    // Each book's qpdf series anchors both of its rows, so three books make six comparisons.
    for (const std::string& book : books) {
        auto& series = results[book];
        for (const char* mode : {"path", "block"})
            report.Compare(book + ", hot-area data by " + mode + " (one process)", "ms", "qpdf --show-object",
                           samples(series[std::string("libpdflinks ") + mode]), samples(series["qpdf --show-object"]));
    }
    return report.Finish();
}
