// Saving the result database's image into a query file that holds the image of an
// earlier result, as each save after a refresh does: the old image is replaced and the
// file committed, synced as the file of a user is.
#include "BenchData.h"
#include "BenchMeasure.h"
#include "BenchSizes.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace bench;

MVLDB* FilledDatabase(unsigned rows, unsigned columns)
{
    MVLDB* ldb = MVLDB::Create();
    MVFrame* frame = nullptr;
    if (ldb == nullptr || !ldb->CreateFrame(MVFrameDescription(MVString("DP1")), frame) || frame == nullptr) {
        delete ldb;
        return nullptr;
    }
    for (unsigned c = 0; c < columns; ++c)
        frame->AddColumn(MVString(ColumnName(c)), ColumnType(c));
    for (unsigned first = 0; first < rows; first += kChunkRows)
        if (!frame->AppendRows(MakeRows(first, std::min(kChunkRows, rows - first), columns))) {
            delete ldb;
            return nullptr;
        }
    return ldb;
}

// The image goes into the "Image" object as the local database's save puts it, then
// the container commits.
bool SaveImage(const std::string& path, MVLDB* ldb)
{
    MVContainer* file = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1);
    if (file == nullptr)
        return false;
    MVString name("Image");
    MVContainerObject* object = file->HasObject(name) ? file->OpenObject(name) : file->CreateObject(name);
    bool ok = object != nullptr &&
              object->WriteInPieces(ldb->GetImageSize(), [&](MVOutputStream& into) { return bool(ldb->Save(into)); });
    ok = object != nullptr && file->ReleaseObject(object) && ok;
    ok = file->Commit() && ok;
    return file->Close() && ok;
}

void BM_SaveResultImageOverAnOldOne(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    MVLDB* ldb = FilledDatabase(rows, columns);
    if (ldb == nullptr) {
        state.SkipWithError("the result database cannot be filled");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("lx4bench-image-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    const std::string path = (dir / "q.lxy").string();
    if (!SaveImage(path, ldb)) {
        state.SkipWithError("the first image cannot be saved");
    } else {
        ResetPeakMemory();
        for (auto _ : state)
            if (!SaveImage(path, ldb)) {
                state.SkipWithError("the image cannot be saved");
                break;
            }
        state.counters["image_MB"] = double(ldb->GetImageSize()) / (1024.0 * 1024.0);
        ReportMemory(state);
    }
    delete ldb;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace

BENCHMARK(BM_SaveResultImageOverAnOldOne)->Args({512, 16})->Args({4096, 64})->Args({16383, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveResultImageOverAnOldOne)->Args({16383, 256})->Iterations(3)->Unit(benchmark::kMillisecond);
