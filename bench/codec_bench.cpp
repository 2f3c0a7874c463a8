// Codec benchmarks: BMP to runs, ZRV file to BMP file, run expansion alone, the QOI
// reference codec on the same pixels, and memcpy of the BMP's bytes as the machine's
// limit. Every benchmark checks its last result against an independently computed
// answer after its timing loop and fails (SkipWithError) when it differs, so a fast
// wrong codec can't show a good figure.
//
// Usage: vorlix_bench [--side=N] [--table=FILE] [--targets=FILE] [Google Benchmark flags]
// Progress goes to stderr; the Markdown table of MP/s and ratios goes to stdout and,
// with --table, to FILE as well; --targets writes each target's figure and verdict,
// a tab-separated line each.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qoi.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "files/file_stream.h"
#include "files/output_file.h"
#include "files/output_sink.h"
#include "files/picture_blocks.h"
#include "clock_probe.h"
#include "pictures.h"

using namespace vorlix;

namespace {

// One picture with the answers its checks compare against.
struct Subject {
    std::string name;           // photo, flat, flat-8bit
    std::string peer;           // the 24-bit picture with the same pixels: its QOI and memcpy figures
    Bytes bmp;
    Bytes rgb;                  // packed R, G, B for QOI
    Bytes runs;                 // the runs the encoder must make
    std::vector<uint16_t> raster;
    Bytes bmpBack;              // the BMP that ZRV to BMP must write
    Bytes zrv;                  // the ZRV file of the picture
    std::string zrvPath, outPath;
    size_t Pixels() const { return raster.size(); }
};

std::string g_folder;  // private temporary folder for the ZRV and BMP files

Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A run image holding `runs`, built without the encoder.
RunImage ImageOf(const Subject& s) {
    RunImage image{};
    image.width = BmpWidth(s.bmp);
    image.height = BmpHeight(s.bmp);
    image.flags = kEncodedFlags;
    image.runCount = static_cast<uint32_t>(s.runs.size() / 3);
    if (!ResizeBuffer(&image.runs, s.runs.size())) std::abort();
    std::memcpy(image.runs, s.runs.data(), s.runs.size());
    return image;
}

// The ZRV file of the picture, byte by byte from the format, without the codec's writer.
Bytes ZrvOf(const Subject& s) {
    Bytes z = {0x4D, 0x50};
    const uint32_t runCount = static_cast<uint32_t>(s.runs.size() / 3);
    for (int k = 0; k < 4; ++k) z.push_back(static_cast<uint8_t>(runCount >> (8 * k)));
    for (uint16_t field : {BmpWidth(s.bmp), BmpHeight(s.bmp), uint16_t{0}, kEncodedFlags}) {
        z.push_back(static_cast<uint8_t>(field));
        z.push_back(static_cast<uint8_t>(field >> 8));
    }
    z.insert(z.end(), s.runs.begin(), s.runs.end());
    return z;
}

// Called after each benchmark's timed loop: its pixels, and the clock just then (a
// probe of about a millisecond, not timed).
void Report(benchmark::State& state, const Subject& s) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.Pixels()));
    state.counters["ghz"] = ProbeClockGhz(3'000'000);
}

void EncodeBitmapBench(benchmark::State& state, const Subject* s) {
    const PictureBlocks blocks;  // as the conversions hold their runs
    RunImage image{};
    image.blocks = &blocks;
    for (auto _ : state) {
        ClearRunImage(&image);
        if (!EncodeBitmap(&image, s->bmp.data(), s->bmp.size())) {
            state.SkipWithError("EncodeBitmap refused the picture");
            break;
        }
    }
    const bool same = image.width == BmpWidth(s->bmp) && image.height == BmpHeight(s->bmp) &&
                      image.flags == kEncodedFlags && image.reserved == 0 &&
                      size_t{image.runCount} * 3 == s->runs.size() &&
                      std::memcmp(image.runs, s->runs.data(), s->runs.size()) == 0;
    if (!state.error_occurred() && !same) state.SkipWithError("runs differ from the run rule's");
    state.counters["runs_per_px"] = double(image.runCount) / double(s->Pixels());
    state.counters["size_vs_bmp"] = double(kZrvHeaderBytes + size_t{image.runCount} * 3) / double(s->bmp.size());
    ClearRunImage(&image);
    Report(state, *s);
}

// ZRV file to BMP file as the commands do it: the source opened once, the runs read
// in chunks, expanded and written a band at a time into the whole-or-nothing output.
void ZrvToBmpBench(benchmark::State& state, const Subject* s) {
    for (auto _ : state) {
        std::FILE* file = std::fopen(s->zrvPath.c_str(), "rb");
        bool ok = file != nullptr;
        if (ok) {
            FileSource source(file);
            OutputFile out;
            OutputFileSink sink(out);
            ok = out.Open(s->outPath.c_str(), nullptr) && DecodeZrvToBmp(source, sink) && out.Commit(nullptr);
            std::fclose(file);
        }
        if (!ok) {
            state.SkipWithError("ZRV to BMP failed");
            break;
        }
    }
    if (!state.error_occurred() && ReadWhole(s->outPath) != s->bmpBack)
        state.SkipWithError("the BMP differs from the source cut to 5/6/5 bits");
    std::remove(s->outPath.c_str());
    Report(state, *s);
}

// The ZRV file's bytes to the BMP's bytes, both in memory: the codec alone. The
// sink's block is kept from one round to the next, as a caller decoding many
// pictures would keep it.
void ZrvToBmpMemoryBench(benchmark::State& state, const Subject* s) {
    MemorySink sink;
    MemorySource first(s->zrv.data(), s->zrv.size());
    DecodeZrvToBmp(first, sink);  // the sink's block, grown and touched once, outside the timing
    for (auto _ : state) {
        sink.Reset();
        MemorySource source(s->zrv.data(), s->zrv.size());
        if (!DecodeZrvToBmp(source, sink)) {
            state.SkipWithError("DecodeZrvToBmp failed");
            break;
        }
    }
    if (!state.error_occurred() &&
        (sink.size() != s->bmpBack.size() || std::memcmp(sink.data(), s->bmpBack.data(), sink.size()) != 0))
        state.SkipWithError("the BMP differs from the source cut to 5/6/5 bits");
    Report(state, *s);
}

// BMP to ZRV as the conversions do it, in memory: the BMP's bytes read a band at a
// time, the runs written through the fixed run block into a memory sink whose block is
// kept between rounds.
void EncodeStreamMemoryBench(benchmark::State& state, const Subject* s) {
    MemorySink sink;
    MemorySource first(s->bmp.data(), s->bmp.size());
    EncodeBitmapStream(first, sink);  // the sink's block, grown and touched once, outside the timing
    for (auto _ : state) {
        sink.Reset();
        MemorySource source(s->bmp.data(), s->bmp.size());
        if (!EncodeBitmapStream(source, sink)) {
            state.SkipWithError("EncodeBitmapStream refused the picture");
            break;
        }
    }
    if (!state.error_occurred() &&
        (sink.size() != s->zrv.size() || std::memcmp(sink.data(), s->zrv.data(), sink.size()) != 0))
        state.SkipWithError("the ZRV file differs from the run rule's");
    Report(state, *s);
}

void ExpandRunsBench(benchmark::State& state, const Subject* s) {
    const PictureBlocks blocks;  // as the conversions hold their rasters
    RunImage image = ImageOf(*s);
    image.blocks = &blocks;
    OwnedBlock<uint16_t> raster;
    for (auto _ : state) {
        raster = OwnedBlock<uint16_t>();
        raster = ExpandRuns(&image);
        if (!raster) {
            state.SkipWithError("ExpandRuns gave no raster");
            break;
        }
    }
    if (!state.error_occurred() && std::memcmp(raster.get(), s->raster.data(), s->raster.size() * 2) != 0)
        state.SkipWithError("raster differs from the source cut to 5/6/5 bits");
    ClearRunImage(&image);
    Report(state, *s);
}

qoi_desc DescOf(const Subject& s) {
    return qoi_desc{BmpWidth(s.bmp), BmpHeight(s.bmp), 3, QOI_SRGB};
}

void QoiEncodeBench(benchmark::State& state, const Subject* s) {
    const qoi_desc desc = DescOf(*s);
    void* encoded = nullptr;
    int size = 0;
    for (auto _ : state) {
        std::free(encoded);
        encoded = qoi_encode(s->rgb.data(), &desc, &size);
        if (!encoded) {
            state.SkipWithError("qoi_encode failed");
            break;
        }
    }
    qoi_desc back{};
    void* decoded = encoded ? qoi_decode(encoded, size, &back, 3) : nullptr;
    if (!state.error_occurred() && (!decoded || std::memcmp(decoded, s->rgb.data(), s->rgb.size()) != 0))
        state.SkipWithError("QOI round trip differs");
    state.counters["size_vs_bmp"] = double(size) / double(s->bmp.size());
    std::free(decoded);
    std::free(encoded);
    Report(state, *s);
}

void QoiDecodeBench(benchmark::State& state, const Subject* s) {
    const qoi_desc desc = DescOf(*s);
    int size = 0;
    void* encoded = qoi_encode(s->rgb.data(), &desc, &size);
    void* decoded = nullptr;
    for (auto _ : state) {
        std::free(decoded);
        qoi_desc back{};
        decoded = qoi_decode(encoded, size, &back, 3);
        if (!decoded) {
            state.SkipWithError("qoi_decode failed");
            break;
        }
    }
    if (!state.error_occurred() && std::memcmp(decoded, s->rgb.data(), s->rgb.size()) != 0)
        state.SkipWithError("QOI round trip differs");
    std::free(decoded);
    std::free(encoded);
    Report(state, *s);
}

void MemcpyBench(benchmark::State& state, const Subject* s) {
    Bytes copy(s->bmp.size(), 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), s->bmp.data(), s->bmp.size());
        benchmark::ClobberMemory();
    }
    if (copy != s->bmp) state.SkipWithError("copy differs");
    Report(state, *s);
}

// The same copy into a block allocated for it, as a conversion's output is: the cost
// of touching fresh memory, which on some machines outweighs the copy itself.
// Into pages just mapped, whatever the heap keeps: the cost of touching new memory.
void MemcpyNewBlockBench(benchmark::State& state, const Subject* s) {
    bool same = true;
    for (auto _ : state) {
        void* copy = mmap(nullptr, s->bmp.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy == MAP_FAILED) {
            state.SkipWithError("out of memory");
            break;
        }
        std::memcpy(copy, s->bmp.data(), s->bmp.size());
        benchmark::ClobberMemory();
        same = std::memcmp(copy, s->bmp.data(), 64) == 0 &&
               std::memcmp(static_cast<uint8_t*>(copy) + s->bmp.size() - 64, s->bmp.data() + s->bmp.size() - 64, 64) == 0;
        munmap(copy, s->bmp.size());
    }
    if (!state.error_occurred() && !same) state.SkipWithError("copy differs");
    Report(state, *s);
}

// ---- the table -----------------------------------------------------------------------

struct Figure {
    double seconds = 0;  // wall time per iteration
    double mps = 0;      // million pixels per second
    std::map<std::string, double> counters;
    std::string error;
};

// Keeps the median of each benchmark (or its only run), and shows progress on stderr.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    std::map<std::string, Figure> figures;

    bool ReportContext(const Context& context) override {
        PrintBasicContext(&std::cerr, context);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            Figure& f = figures[name];
            if (run.error_occurred) {
                f.error = run.error_message;
                std::cerr << name << ": FAILED: " << run.error_message << "\n";
                continue;
            }
            f.seconds = run.GetAdjustedRealTime() * Scale(run.time_unit);
            for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
            f.mps = f.counters["items_per_second"] / 1e6;
            std::fprintf(stderr, "%-24s %9.2f ms %9.1f MP/s %5.2f GHz\n", name.c_str(), f.seconds * 1e3, f.mps,
                         f.counters["ghz"]);
        }
    }

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1e-9;
            case benchmark::kMicrosecond: return 1e-6;
            case benchmark::kMillisecond: return 1e-3;
            default: return 1;
        }
    }
};

std::string Fixed(double v, int places) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

// One row: a codec figure, its ratio to the peer (QOI) and its time against memcpy.
struct Row {
    std::string picture, label, bench, peer, limit, freshLimit;
    double minPeer = 0;     // target: at least this many times the peer's MP/s (0: none)
    double maxLimit = 0;    // target: at most this many times memcpy's time (0: none)
};

// One line per target of the table, tab-separated: what, figure, target, verdict
// (for bench/run.sh's table of every target).
std::vector<std::string> g_targets;

std::string Table(const std::map<std::string, Figure>& figures, const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "| Picture | Benchmark | ms | MP/s | GHz | x QOI | time / memcpy | time / memcpy to new block "
           "| size / BMP | Target |\n"
        << "|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const Row& row : rows) {
        const auto at = figures.find(row.bench);
        if (at == figures.end()) continue;  // filtered out
        const Figure& f = at->second;
        out << "| " << row.picture << " | " << row.label << " | ";
        if (!f.error.empty()) {
            out << "FAILED: " << f.error << " | | | | | | | |\n";
            continue;
        }
        const auto ghz = f.counters.find("ghz");
        out << Fixed(f.seconds * 1e3, 2) << " | " << Fixed(f.mps, 1) << " | "
            << (ghz != f.counters.end() ? Fixed(ghz->second, 2) : "") << " | ";
        double xPeer = 0, xLimit = 0;
        const auto peer = figures.find(row.peer);
        if (!row.peer.empty() && peer != figures.end() && peer->second.mps > 0) {
            xPeer = f.mps / peer->second.mps;
            out << Fixed(xPeer, 2);
        }
        out << " | ";
        const auto limit = figures.find(row.limit);
        if (!row.limit.empty() && limit != figures.end() && limit->second.seconds > 0) {
            xLimit = f.seconds / limit->second.seconds;
            out << Fixed(xLimit, 2);
        }
        out << " | ";
        const auto fresh = figures.find(row.freshLimit);
        if (!row.freshLimit.empty() && fresh != figures.end() && fresh->second.seconds > 0)
            out << Fixed(f.seconds / fresh->second.seconds, 2);
        out << " | ";
        const auto size = f.counters.find("size_vs_bmp");
        if (size != f.counters.end()) out << Fixed(size->second * 100, 1) << " %";
        out << " | ";
        std::string target;
        const std::string what = row.picture + ", " + row.label;
        if (row.minPeer > 0) {
            const bool met = xPeer >= row.minPeer;
            target += ">= " + Fixed(row.minPeer, 1) + "x QOI: " + (met ? "met" : "MISSED");
            g_targets.push_back(what + "\t" + Fixed(xPeer, 2) + "x QOI\t>= " + Fixed(row.minPeer, 1) + "x QOI\t" +
                                (met ? "met" : "MISSED"));
        }
        if (row.maxLimit > 0) {
            const bool met = xLimit > 0 && xLimit <= row.maxLimit;
            target += std::string(target.empty() ? "" : "; ") + "<= " + Fixed(row.maxLimit, 1) +
                      "x memcpy: " + (met ? "met" : "MISSED");
            g_targets.push_back(what + "\t" + Fixed(xLimit, 2) + "x memcpy\t<= " + Fixed(row.maxLimit, 1) +
                                "x memcpy\t" + (met ? "met" : "MISSED"));
        }
        out << target << " |\n";
    }
    return out.str();
}

std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlix-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned side = 4096;
    std::string tablePath, targetsPath;
    // Our own flags first; Google Benchmark gets the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--side=", 0) == 0)
            side = static_cast<unsigned>(std::stoul(arg.substr(7)));
        else if (arg.rfind("--table=", 0) == 0)
            tablePath = arg.substr(8);
        else if (arg.rfind("--targets=", 0) == 0)
            targetsPath = arg.substr(10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (side < 1 || side > 65535) {
        std::cerr << "--side must be 1..65535\n";
        return 1;
    }

    // Every block a benchmark frees stays in the heap for the next round: QOI allocates
    // its output on every call and our whole-picture encoder its run block, and where
    // fresh pages are slow to fault in, that cost would drown the codecs' own work.
    // The memcpy to a new block maps its pages itself and still shows that cost.
    if (mallopt(M_MMAP_MAX, 0) != 1 || mallopt(M_TRIM_THRESHOLD, INT_MAX) != 1)
        std::cerr << "mallopt failed: blocks may be given back and faulted in anew each round\n";
    std::cerr << "Memory: freed blocks kept in the heap (mallopt M_MMAP_MAX 0, M_TRIM_THRESHOLD INT_MAX).\n";

    g_folder = MakeFolder();
    const uint16_t n = static_cast<uint16_t>(side);
    std::cerr << "Generating " << n << " x " << n << " pictures...\n";
    std::vector<std::unique_ptr<Subject>> subjects;
    auto add = [&](std::string name, std::string peer, Bytes bmp) {
        auto s = std::make_unique<Subject>();
        s->name = std::move(name);
        s->peer = std::move(peer);
        s->bmp = std::move(bmp);
        s->rgb = PixelsRgb(s->bmp);
        s->runs = ReferenceRuns(s->bmp);
        s->raster = ReferenceRaster(s->bmp);
        s->bmpBack = ReferenceBmp24(s->bmp);
        s->zrvPath = g_folder + "/" + s->name + ".zrv";
        s->outPath = g_folder + "/" + s->name + ".bmp";
        s->zrv = ZrvOf(*s);
        WriteWhole(s->zrvPath, s->zrv);
        subjects.push_back(std::move(s));
    };
    add("photo", "photo", MakePhotoBmp(n, n));
    add("plasma", "plasma", MakePlasmaBmp(n, n));
    add("flat", "flat", MakeFlatBmp(n, n, 24));
    add("flat-8bit", "flat", MakeFlatBmp(n, n, 8));

    for (const auto& s : subjects) {
        const Subject* p = s.get();
        auto reg = [&](const std::string& what, void (*fn)(benchmark::State&, const Subject*)) {
            benchmark::RegisterBenchmark((what + "/" + p->name).c_str(), fn, p)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        reg("EncodeBitmap", EncodeBitmapBench);
        reg("EncodeStreamMemory", EncodeStreamMemoryBench);
        reg("ZrvToBmp", ZrvToBmpBench);
        reg("ZrvToBmpMemory", ZrvToBmpMemoryBench);
        if (p->name == p->peer) {  // same pixels as another picture: its figures stand
            reg("ExpandRuns", ExpandRunsBench);
            reg("QoiEncode", QoiEncodeBench);
            reg("QoiDecode", QoiDecodeBench);
        }
        reg("Memcpy", MemcpyBench);
        if (p->name == p->peer) reg("MemcpyNewBlock", MemcpyNewBlockBench);
    }

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);

    std::vector<Row> rows;
    for (const auto& s : subjects) {
        const std::string picture = s->name + (s->name == "flat-8bit" ? "" : " 24-bit");
        const std::string n24 = s->peer, own = s->name;
        const bool photo = own == "photo", flat = own == "flat", plasma = own == "plasma";
        const std::string copy = "Memcpy/" + own, fresh = "MemcpyNewBlock/" + own;
        rows.push_back({picture, "BMP to ZRV bytes in memory", "EncodeStreamMemory/" + own, "QoiEncode/" + n24, copy,
                        fresh, photo || plasma ? 8.0 : flat ? 2.0 : 0.0, photo || plasma ? 2.5 : 0.0});
        rows.push_back({picture, "EncodeBitmap", "EncodeBitmap/" + own, "QoiEncode/" + n24, copy, fresh,
                        photo ? 5.0 : flat ? 1.5 : 0.0, (photo || flat) ? 5.0 : 0.0});
        rows.push_back({picture, "ZRV to BMP bytes in memory", "ZrvToBmpMemory/" + own, "QoiDecode/" + n24, copy,
                        fresh, (photo || plasma || flat) ? 4.0 : 0.0, (photo || plasma) ? 2.0 : 0.0});
        rows.push_back({picture, "ZRV to BMP (read + write files)", "ZrvToBmp/" + own, "QoiDecode/" + n24, copy,
                        fresh, 0, 0});
        rows.push_back({picture, "ExpandRuns", "ExpandRuns/" + own, "", copy, fresh, 0, 0});
        rows.push_back({picture, "qoi_encode", "QoiEncode/" + own, "", copy, fresh, 0, 0});
        rows.push_back({picture, "qoi_decode", "QoiDecode/" + own, "", copy, fresh, 0, 0});
        rows.push_back({picture, "memcpy of the BMP", copy, "", "", "", 0, 0});
        rows.push_back({picture, "memcpy of the BMP to a new block", fresh, "", copy, "", 0, 0});
    }
    const std::string table = Table(reporter.figures, rows);
    std::cout << table;
    if (!tablePath.empty()) std::ofstream(tablePath) << table;
    if (!targetsPath.empty()) {
        std::ofstream targets(targetsPath);
        for (const std::string& line : g_targets) targets << line << "\n";
    }

    for (const auto& [name, figure] : reporter.figures)
        if (!figure.error.empty()) return 1;
    return 0;
}
