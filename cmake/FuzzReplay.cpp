// Stand-in main for fuzz targets in builds without libFuzzer: replays every file named on the
// command line (files or folders) and then a fixed series of seeded random inputs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) { RunFile(e.path()); ++files; }
        } else if (std::filesystem::exists(p)) {
            RunFile(p);
            ++files;
        }
    }
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf;
    const int rounds = 4000;
    for (int r = 0; r < rounds; ++r) {
        buf.resize(rng() % 2048);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu files and %d random inputs\n", files, rounds);
    return 0;
}
