// The enhanced list with 10,000 rows of five columns, shown in a window: filling it row by row
// as the loaders do, and sorting it by a text and by a numeric column (a header click).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "controls/EnhancedListCtrl.h"

namespace {

constexpr int kRows = 10000;

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "enhancedlist_bench";
  static char* argv[] = {arg0, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct AppFirst {
  AppFirst() { App(); }
};

struct ShownList : AppFirst {
  ShownList() {
    list.resize(800, 600);
    ListColumnLayout& layout = list.GetLayout(0, 5);
    const char* captions[] = {"Track", "Title", "Artist", "Time", "Size"};
    for (int i = 0; i < 5; ++i) {
      ListColumnInfo& c = layout.GetColumn(i);
      c.caption = captions[i];
      c.visible = true;
      c.sortKind = (i == 0 || i == 4) ? ListColumnInfo::kSortNumeric : 0;
    }
    list.SelectLayout(0);
    list.SetCheckBoxes(true);
    list.show();
    QApplication::processEvents();
  }
  void Fill() {
    for (int i = 0; i < kRows; ++i) {
      // Scrambled so that no column starts out sorted.
      const int k = static_cast<int>((static_cast<unsigned>(i) * 7919u) % kRows);
      const int row = list.InsertItem(i, CStr(std::to_string(k + 1)));
      list.SetItemText(row, 1, CStr("Title of track " + std::to_string(k)));
      list.SetItemText(row, 2, CStr("Artist " + std::to_string(k % 97)));
      list.SetItemText(row, 3, CStr(std::to_string(k % 9) + ":" + std::to_string(10 + k % 50)));
      list.SetItemText(row, 4, CStr(std::to_string(1000 + (k * 31) % 90000) + " KB"));
      list.SetCheck(row, k % 3 != 0);
    }
    QApplication::processEvents();  // the list lays itself out and paints
  }
  CEnhancedListCtrl list;
};

void BM_Fill10000Rows(benchmark::State& state) {
  ShownList shown;
  for (auto _ : state) {
    state.PauseTiming();
    shown.list.DeleteAllItems();
    QApplication::processEvents();
    state.ResumeTiming();
    shown.Fill();
  }
}
BENCHMARK(BM_Fill10000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every iteration sorts a different order: column 1 ascending, descending, column 4 ascending...
void BM_Sort10000Rows(benchmark::State& state) {
  ShownList shown;
  shown.Fill();
  const int column = static_cast<int>(state.range(0));
  bool ascending = true;
  for (auto _ : state) {
    shown.list.Sort(column, ascending);
    QApplication::processEvents();
    ascending = !ascending;
  }
}
BENCHMARK(BM_Sort10000Rows)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
