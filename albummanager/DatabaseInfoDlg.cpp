/*
 * Shows the figures of three album stores in tabs, each read on a worker thread. Refresh starts a
 * page's thread with a static Gather function, and the finished text returns to the edit field
 * through a post to the main thread. Page and thread share a Work block: its stop flag goes to the
 * source being read, its running flag bars a second start and holds up closing, and its page
 * pointer is cleared when the page goes. The dialog leads its ways of closing through done, which
 * polls the pages by timer until no thread runs.
 */
#include "albummanager/DatabaseInfoDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdarg>
#include <thread>

#include "albummanager/AlbumIcons.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/WindowPlacement.h"
#include "core/Lng.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/CddbpSource.h"
#include "freedb/FreedbServices.h"
#include "freedb/FreedbSession.h"
#include "freedb/LocalDatabase.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"
#include "platform/WorkerThreads.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char* kFreedbWindowsSection = "FreeDB\\Windows";

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

// The counters are 64-bit: every "%u" of the text takes an unsigned long long.
std::string Format(unsigned id, ...) {
  std::string format = CFreedbLngString(id).GetText();
  // The search goes on behind the four characters just written: a "%u" at 10 becomes "%llu" at 10
  // to 13, and the next search starts at 14.
  for (size_t at = format.find("%u"); at != std::string::npos; at = format.find("%u", at + 4))
    format.replace(at, 2, "%llu");
  va_list args;
  va_start(args, id);
  char buffer[2048];
  // A text longer than 2047 characters is cut off, not written past the buffer.
  std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
  va_end(args);
  // The window shows line ends of its own platform.
  std::string text = buffer;
  // Erases only the \r of each pair, so \n alone remains as the line end.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// The eleven category counters, Data before Soundtrack as the texts list them.
std::array<unsigned long long, 11> TextOrder(const AlbumStatistics& s) {
  std::array<unsigned long long, 11> out{};
  // Slot 0 of the statistics is the total, so the categories come from slots 1 to 11. The swap
  // below then puts slot 11 before slot 10.
  for (size_t i = 0; i < 11; ++i) out[i] = s[1 + i];
  std::swap(out[9], out[10]);
  return out;
}

// The order of the arguments must match the placeholders of the text: the total, the eleven
// counters, then two strings.
std::string CategoryText(unsigned id, unsigned long long total, const std::array<unsigned long long, 11>& c,
                         const std::string& a, const std::string& b) {
  return Format(id, total, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], a.c_str(),
                b.c_str());
}

}  // namespace

std::string FormatSize(uint64_t n) {
  char text[96];
  const auto bytes = static_cast<unsigned long long>(n);
  if (n < 1024)
    std::snprintf(text, sizeof text, "%llu bytes", bytes);
  else if (n > 0xFFFFF)
    std::snprintf(text, sizeof text, "%.02f Mbytes (%llu bytes)", static_cast<double>(n) / 1048576.0, bytes);
  else
    std::snprintf(text, sizeof text, "%.02f Kbytes (%llu bytes)", static_cast<double>(n) / 1024.0, bytes);
  return text;
}

// ---- pages ------------------------------------------------------------------------------------

CDatabaseInfoPage::CDatabaseInfoPage(Gatherer gather, QWidget* parent) : QWidget(parent), m_gather(gather) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(7, 7, 7, 7);
  m_edit = new QPlainTextEdit(this);
  m_edit->setReadOnly(true);
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Wide enough that the texts' labels line their figures up in the desktop's font.
  m_edit->setTabStopDistance(m_edit->fontMetrics().horizontalAdvance("Classical:") + 8);
  layout->addWidget(m_edit);
  m_work->page = this;
}

// Does not wait for a running thread. The thread holds its own share of the Work block, and a text
// posted later finds the null pointer and is dropped.
CDatabaseInfoPage::~CDatabaseInfoPage() {
  m_work->stop = 1;
  m_work->page = nullptr;
}

bool CDatabaseInfoPage::IsRunning() const { return m_work->running.load(); }

void CDatabaseInfoPage::Refresh() {
  if (IsRunning()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_edit->setPlainText(Text(kStrRetrievingInfo));
  std::shared_ptr<Work> work = m_work;
  // Both flags are set before the thread starts. If the thread set running itself, a CanClose or
  // Refresh in between would take the page for idle.
  work->stop = 0;
  work->running = true;
  try {
    // The thread keeps its own share of what it uses; the page may be gone when it ends.
    WorkerThreads::Start([gather = m_gather, work] {
      std::string text;
      try {
        text = gather(*work);
      } catch (...) {
        MsgBox::Show(kFreedbExceptionText);
        text = CFreedbLngString(kStrCannotRetrieveInfo).GetText();
      }
      // The text is queued before running is cleared, so a second run cannot queue its text ahead
      // of this one.
      MainThread::Post([work, text] {
        if (work->page != nullptr) work->page->GetEdit()->setPlainText(QString::fromStdString(text));
      });
      work->running = false;
    }, [work] { work->stop = 1; });
  } catch (const std::system_error&) {
    // No thread exists that would clear the flag set above; left set, it would make the page look
    // busy for good and the window could not close.
    work->running = false;
    m_edit->setPlainText(Text(kStrCannotRetrieveInfo));
  }
  QApplication::restoreOverrideCursor();
}

// Never blocks: the caller has to ask again until the answer is true. An idle page gets its stop
// flag cleared.
bool CDatabaseInfoPage::CanClose() {
  if (IsRunning()) {
    m_work->stop = 1;
    return false;
  }
  m_work->stop = 0;
  return true;
}

// Each page hands over a static function, so that its thread works without touching the page
// object.
CCdPlayerInfoPage::CCdPlayerInfoPage(QWidget* parent) : CDatabaseInfoPage(&Gather, parent) {}
CLocalDbInfoPage::CLocalDbInfoPage(QWidget* parent) : CDatabaseInfoPage(&Gather, parent) {}
CServerStatsPage::CServerStatsPage(QWidget* parent) : CDatabaseInfoPage(&Gather, parent) {}

std::string CCdPlayerInfoPage::Gather(Work& work) {
  CCdPlayerIni source;
  source.SetStopFlag(&work.stop);
  source.Open(false);
  // A negative count is shown as 0; cast directly to unsigned long long, -1 would appear as
  // 18446744073709551615.
  const std::string text = Format(kStrDatabaseFileLines, source.GetPath().c_str(), FormatSize(source.GetFileSize()).c_str(),
                                  FormatSize(CCdPlayerIni::GetMaxFileSize()).c_str(),
                                  static_cast<unsigned long long>(std::max(0, source.CountAlbums())));
  source.Close();
  return text;
}

std::string CLocalDbInfoPage::Gather(Work& work) {
  CLocalDatabase source;
  source.SetStopFlag(&work.stop);
  AlbumStatistics stats{};
  bool ok = source.Open(false);
  if (ok) {
    ok = source.GetStatistics(stats);
    source.Close();
  }
  // A stopped count may be incomplete, so its figures are not shown even if the source reported
  // success.
  if (!ok || work.stop) return CFreedbLngString(kStrCannotRetrieveInfo).GetText();
  return CategoryText(kStrDatabaseCategoryLines, stats[0], TextOrder(stats), FormatSize(stats[12]), FormatSize(stats[13]));
}

std::string CServerStatsPage::Gather(Work& work) {
  CFreedbSession session;
  session.SetStopFlag(&work.stop);
  session.ApplySettings();
  // Only a network source gives these statistics; for a source of another kind the cast yields
  // null and the page shows the failure text without connecting.
  auto* source = dynamic_cast<CNetAlbumSource*>(&session.GetSource());
  AlbumStatistics stats{};
  bool ok = source != nullptr && session.Connect() == 1;
  if (ok) {
    ok = source->GetStatistics(stats);
    session.Close();
  }
  if (!ok || work.stop) return CFreedbLngString(kStrCannotRetrieveInfo).GetText();
  const auto c = TextOrder(stats);
  // Adding 0ULL widens each counter to unsigned long long. Format reads its arguments as that
  // type, and a variable argument list does not convert them.
  return Format(kStrServerCategoryLines, 0ULL + stats[kStatEntries], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                c[10], 0ULL + stats[kStatCurrentUsers], 0ULL + stats[kStatMaxUsers]);
}

// ---- the window -------------------------------------------------------------------------------

CDatabaseInfoDlg::CDatabaseInfoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kDlgDatabaseInfo));
  setWindowTitle(Text(kStrDatabaseInfo));
  setSizeGripEnabled(true);
  setMinimumSize(400, 300);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QString::number(kIdcDatabaseInfoTabs));
  m_pages[0] = new CCdPlayerInfoPage(m_tabs);
  m_pages[1] = new CLocalDbInfoPage(m_tabs);
  m_pages[2] = new CServerStatsPage(m_tabs);
  const unsigned captions[3] = {kStrCdPlayerIni, kStrLocalDatabase, kStrFreedbServer};
  for (int i = 0; i < 3; ++i)
    m_tabs->addTab(m_pages[i], QIcon(AlbumManagerIcon(IconDatabaseInfoTabFirst + i)), Text(captions[i]));
  m_ok = CreateOkButton(*this, {.okIsDefault = false, .minimumSize = {80, 0}});
  m_refresh = new CButtonST(Text(kStrRefresh), this);
  m_refresh->setObjectName(QString::number(kIdcDatabaseInfoRefresh));
  m_refresh->SetIcon(AlbumManagerIcon(IconRefreshActive), AlbumManagerIcon(IconRefreshInactive));
  const QString tip = Text(kStrTipRefresh);
  m_refresh->SetTooltipText(&tip);
  m_refresh->setMinimumWidth(80);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_tabs, 0, 0, 1, 3);
  layout->setColumnStretch(0, 1);
  layout->addWidget(m_refresh, 1, 1);
  layout->addWidget(m_ok, 1, 2);
  // Refreshes the visible tab only, while the constructor starts all three pages.
  connect(m_refresh, &QPushButton::clicked, this, [this] { m_pages[m_tabs->currentIndex()]->Refresh(); });
  m_closeTimer.setInterval(100);
  connect(&m_closeTimer, &QTimer::timeout, this, [this] { OnCloseTimer(); });

  if (!RestoreWindowPlacement(*this, kFreedbWindowsSection, "DatabaseInfo")) resize(420, 330);
  for (CDatabaseInfoPage* page : m_pages) page->Refresh();
}

CDatabaseInfoDlg::~CDatabaseInfoDlg() {
  // A window destroyed without closing (its owner went) still asks the threads to stop.
  for (CDatabaseInfoPage* page : m_pages) page->CanClose();
}

// The result passed in is ignored; the window ends with Accepted. With all pages idle the direct
// call below closes it at once, otherwise the timer asks again every 100 ms.
void CDatabaseInfoDlg::done(int) {
  // OK, Cancel, Escape and the close box all wait for the page threads first.
  if (m_finished) return;
  if (!m_closing) {
    m_closing = true;
    m_closeTimer.start();
  }
  OnCloseTimer();
}

void CDatabaseInfoDlg::OnCloseTimer() {
  bool all = true;
  // CanClose stands before && on purpose: the other way round, the first busy page would keep the
  // later ones from being asked to stop.
  for (CDatabaseInfoPage* page : m_pages) all = page->CanClose() && all;
  if (!all || m_finished) return;
  m_closeTimer.stop();
  // Set before the base class is called, so that a further done or timer tick does not finish the
  // window twice.
  m_finished = true;
  SavePlacement();
  QDialog::done(QDialog::Accepted);
}

void CDatabaseInfoDlg::closeEvent(QCloseEvent* event) {
  // The event is refused because the window must stay until the threads have ended; done then
  // hides it.
  event->ignore();
  done(QDialog::Accepted);
}

void CDatabaseInfoDlg::SavePlacement() { SaveWindowPlacement(*this, kFreedbWindowsSection, "DatabaseInfo"); }
