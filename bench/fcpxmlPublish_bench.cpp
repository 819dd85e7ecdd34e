// Publishing a Final Cut Pro X export: staging folder, asset URL repair and atomic rename of
// FCPXML files with 1,000, 10,000 and 100,000 assets, once with every src to fix and once with
// none, beside two yardsticks on the same file: a full parse by `xmllint --noout` and a plain
// `cp` followed by `sync` (what a publish costs at the least).
#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include <unistd.h>
#include <string>

#include "export/fcpxml_export.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("fcpxml-publish-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The engine's layout: tab indentation, one asset per file under resources.
std::string fcpxml(int assets, bool to_fix)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.7\">\n\t<resources>\n"
                      "\t\t<format id=\"r0\" name=\"FFVideoFormat1080p25\" frameDuration=\"100/2500s\" width=\"1920\" "
                      "height=\"1080\" />\n";
    for (int i = 1; i <= assets; ++i) {
        const std::string n = std::to_string(i);
        xml += "\t\t<asset id=\"r" + n + "\" name=\"A" + n + "\" src=\"file:///Volumes/Shoot/Day%201/" +
               (to_fix ? "A+(" + n + ")'s.mov" : "A%2B%28" + n + "%29%27s.mov") +
               "\" format=\"r0\" duration=\"6s\" start=\"0s\" hasVideo=\"1\" hasAudio=\"1\" audioSources=\"1\" "
               "audioChannels=\"2\" audioRate=\"48k\" />\n";
    }
    xml += "\t</resources>\n\t<library>\n\t\t<event name=\"Day 1\">\n\t\t\t<project name=\"Day 1\" />\n\t\t</event>\n"
           "\t</library>\n</fcpxml>\n";
    return xml;
}

const std::string& source(int assets, bool to_fix)
{
    static std::map<std::pair<int, bool>, std::string> made;
    auto& text = made[{assets, to_fix}];
    if (text.empty())
        text = fcpxml(assets, to_fix);
    return text;
}

void Publish(benchmark::State& state)
{
    const int assets = static_cast<int>(state.range(0));
    const bool to_fix = state.range(1) != 0;
    const std::string& xml = source(assets, to_fix);
    const QString target = QString::fromStdString((folder() / "Day 1.fcpxml").string());
    for (auto _ : state) {
        const auto report = export_fcpxml_atomically(target, [&](const QString& staged) {
            std::ofstream(staged.toStdString(), std::ios::binary) << xml;
            return 0;
        });
        benchmark::DoNotOptimize(report);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

// Runs a shell line on the same 'to fix' file of the given size; the folder holds no quote.
void Yardstick(benchmark::State& state, const std::string& line_template)
{
    const int assets = static_cast<int>(state.range(0));
    const fs::path file = folder() / "yardstick.fcpxml";
    std::ofstream(file, std::ios::binary) << source(assets, true);
    std::string line = line_template;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"FILE", file.string()},
                                     {"COPY", (folder() / "copy.fcpxml").string()}}) {
        for (size_t at; (at = line.find(key)) != std::string::npos;)
            line.replace(at, key.size(), "'" + value + "'");
    }
    for (auto _ : state) {
        if (std::system(line.c_str()) != 0)
            state.SkipWithError("command failed");
    }
}

void XmllintParse(benchmark::State& state)
{
    Yardstick(state, "xmllint --noout FILE");
}

void CopyAndSync(benchmark::State& state)
{
    Yardstick(state, "cp FILE COPY && sync");
}

}  // namespace

BENCHMARK(Publish)->ArgsProduct({{1000, 10000, 100000}, {1, 0}})->ArgNames({"assets", "to_fix"})->Unit(benchmark::kMillisecond);
BENCHMARK(XmllintParse)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("assets")->Unit(benchmark::kMillisecond);
BENCHMARK(CopyAndSync)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("assets")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
