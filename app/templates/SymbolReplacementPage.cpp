/*
 * Lets the user edit pairs of search and replacement text that are kept in a profile section.
 * Create builds the list and fills it from that section; adding, deleting and double-clicking then
 * change only the rows, and SaveList writes them back as numbered keys. The list shows blanks as a
 * marker, while the profile and the results of the rule dialog hold real blanks, so text is
 * converted each time it passes between them. The rule dialog takes and returns its texts through
 * its own members, and it accepts a rule only after checking it.
 */
#include "app/templates/SymbolReplacementPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/EnhancedListCtrl.h"
#include "core/Lng.h"
#include "core/SymbolReplacement.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CTemplateLngString(id).GetText()); }
const std::string kMarker = "[space]";

// The search goes on behind the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty, since it would match everywhere without
// end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Makes blanks visible in the list: "a b" is shown as "a[space]b", and a rule for a single blank
// does not look like an empty cell.
std::string BlanksToMarker(const std::string& text) { return ReplaceAll(text, " ", kMarker); }
// Since this also runs on what the user types, entering [space] in the rule dialog is the same as
// entering a blank.
std::string MarkerToBlanks(const std::string& text) { return ReplaceAll(text, kMarker, " "); }

// The name of the section is itself read from the profile, so loading and saving must both go
// through the same result; the page keeps it in m_section.
std::string GetSymbolReplacementSection() {
  return Profile::GetString("Templates", "RegSymbolReplacementAddress", "SymbolReplacementID3toTag");
}

// ---- rule dialog ----

CReplacementRuleDlg::CReplacementRuleDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kDlgReplacementRule));
  setModal(true);
  auto* beforeLabel = new QLabel(QString::fromUtf8(CLngString(kStrSymbolBeforeLabel).GetText().c_str()), this);
  beforeLabel->setObjectName(QString::number(kIdcReplacementRuleBeforeLabel));
  m_beforeEdit = new QLineEdit(this);
  m_beforeEdit->setObjectName(QString::number(kIdcReplacementRuleBefore));
  auto* afterLabel = new QLabel(QString::fromUtf8(CLngString(kStrSymbolAfterLabel).GetText().c_str()), this);
  afterLabel->setObjectName(QString::number(kIdcReplacementRuleAfterLabel));
  m_afterEdit = new QLineEdit(this);
  m_afterEdit->setObjectName(QString::number(kIdcReplacementRuleAfter));
  for (QLineEdit* edit : {m_beforeEdit, m_afterEdit}) {
    edit->setMaxLength(kMaxLength);
    edit->setMinimumWidth(220);
  }
  beforeLabel->setBuddy(m_beforeEdit);
  afterLabel->setBuddy(m_afterEdit);
  const DialogButtonRow buttons = CreateDialogButtonRow(*this, {.onOk = [this] { OnOK(); }, .minimumSize = {90, 26}});
  m_ok = buttons.ok;
  m_cancel = buttons.cancel;

  auto* grid = new QGridLayout;
  grid->addWidget(beforeLabel, 0, 0);
  grid->addWidget(m_beforeEdit, 0, 1);
  grid->addWidget(afterLabel, 1, 0);
  grid->addWidget(m_afterEdit, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons.layout);

  connect(m_beforeEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
}

// The caller sets m_create, m_before and m_after first; they choose the title and fill the fields,
// with texts cut to kMaxLength.
int CReplacementRuleDlg::exec() {
  setWindowTitle(QString::fromUtf8(CLngString(m_create ? kStrCreateSymbol : kStrEditSymbol).GetText().c_str()));
  m_beforeEdit->setText(m_before.left(kMaxLength));
  m_afterEdit->setText(m_after.left(kMaxLength));
  // Needed for a new rule: setting an empty text in an empty field emits no textChanged, so the OK
  // button would keep its initial state.
  UpdateOk();
  m_beforeEdit->setFocus();
  return QDialog::exec();
}

// Follows each change of the search field. The copy in m_before is the raw text, which OnOK
// replaces with the converted one.
void CReplacementRuleDlg::UpdateOk() {
  m_before = m_beforeEdit->text();
  m_ok->EnableWindow(!m_before.isEmpty());
}

// Converts the markers before checking, so the checks see the text that will be stored: a blank
// replaced by "[space]" is refused because both are a blank. On success the caller finds the
// results in m_before and m_after.
void CReplacementRuleDlg::OnOK() {
  m_before = QString::fromStdString(MarkerToBlanks(m_beforeEdit->text().toStdString()));
  m_after = QString::fromStdString(MarkerToBlanks(m_afterEdit->text().toStdString()));
  if (m_before.isEmpty()) {
    MsgBox::Show("You need to fill both fields", windowTitle().toStdString(),
                 MsgBox::IconInformation);
    return;
  }
  // A replacement that holds its search text would make the search text appear again at
  // every pass: such a rule could never finish.
  if (m_after.contains(m_before)) {
    MsgBox::Show(CTemplateLngString(kStrReplacementContainsSearch).GetText(), windowTitle().toStdString(),
                 MsgBox::IconInformation);
    m_afterEdit->setFocus();
    m_afterEdit->selectAll();
    return;
  }
  accept();
}

// ---- page ----

CSymbolReplacementPage::CSymbolReplacementPage(QDialog* dialog) : CMaskEditorPage(dialog) {
  setObjectName(QString::number(kDlgSymbolReplacement));
}

void CSymbolReplacementPage::Create() {
  auto* title = new QLabel(Text(kStrSymbolReplacement), this);
  title->setObjectName(QString::number(kIdcSymbolReplacementTitle));
  m_list = new CEnhancedListCtrl(this);
  m_list->setObjectName(QString::number(kIdcSymbolReplacementList));
  m_delete = new CButtonST(Text(kStrDeleteSymbol), this);
  m_delete->setObjectName(QString::number(kIdcSymbolReplacementDelete));
  m_add = new CButtonST(Text(kStrAddNewSymbol), this);
  m_add->setObjectName(QString::number(kIdcSymbolReplacementAdd));
  for (CButtonST* b : {m_add, m_delete}) b->setMinimumSize(90, 26);

  ListColumnLayout& layout0 = m_list->GetLayout(0, 2);
  const unsigned captions[] = {kStrSymbolBefore, kStrSymbolAfter};
  for (int c = 0; c < 2; ++c) {
    ListColumnInfo& column = layout0.GetColumn(c);
    column.key = c;
    column.visible = true;
    column.editable = false;
    column.width = 180;
    column.maximumWidth = 65535;
    column.minimumWidth = 10;
    column.order = -1;
    column.image = -1;
    column.caption = CTemplateLngString(captions[c]).GetText().c_str();
  }
  m_list->SelectLayout(0);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->header()->setStretchLastSection(true);
  // The mouse events of an item view go to its viewport, so the filter for the double-click has to
  // sit there and not on the list.
  m_list->viewport()->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_add);
  buttons->addWidget(m_delete);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);

  connect(m_add, &QPushButton::clicked, this, &CSymbolReplacementPage::OnAddNew);
  connect(m_delete, &QPushButton::clicked, this, &CSymbolReplacementPage::OnDelete);
  // Keeps the Delete button in step with the selection, however the selection changes.
  connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateDelete(); });

  // The section must be known before FillList reads from it, and the columns must be set up before
  // rows go in.
  m_section = GetSymbolReplacementSection();
  FillList();
  // Sets the first state of the Delete button, without waiting for a change of the selection.
  UpdateDelete();
}

void CSymbolReplacementPage::UpdateDelete() {
  m_delete->EnableWindow(!m_list->GetSelectedRows().empty());
}

// Adds the rules without clearing the list, so it expects an empty one; Create calls it once.
void CSymbolReplacementPage::FillList() {
  CSymbolReplacement table;
  table.Load(m_section);
  for (size_t i = 0; i < table.GetCount(); ++i) {
    const int row = m_list->InsertItem(static_cast<int>(i), BlanksToMarker(table.GetSearch(i)).c_str());
    m_list->SetItemText(row, 1, BlanksToMarker(table.GetReplacement(i)).c_str());
  }
}

// Numbers the rows from 0 in their present order, so gaps left by deleted rows close. After going
// from five rules to three, Search0 to Search2 are rewritten, ItemsCount becomes 3 and the keys
// numbered 3 and 4 stay in the profile.
void CSymbolReplacementPage::SaveList() {
  const int n = m_list->GetItemCount();
  for (int i = 0; i < n; ++i) {
    Profile::WriteString(m_section, "Search" + std::to_string(i),
                         MarkerToBlanks(m_list->GetItemText(i, 0).ToStdString()));
    Profile::WriteString(m_section, "Replace" + std::to_string(i),
                         MarkerToBlanks(m_list->GetItemText(i, 1).ToStdString()));
  }
  Profile::WriteInt(m_section, "ItemsCount", n);
}

// The new rule goes to the end of the list and is not compared with the rules already there.
// Cancelling the dialog leaves the list as it is.
void CSymbolReplacementPage::OnAddNew() {
  CReplacementRuleDlg rule(this);
  rule.m_create = true;
  if (rule.exec() != QDialog::Accepted) return;
  const int row = m_list->InsertItem(m_list->GetItemCount(),
                                     BlanksToMarker(rule.m_before.toStdString()).c_str());
  m_list->SetItemText(row, 1, BlanksToMarker(rule.m_after.toStdString()).c_str());
}

void CSymbolReplacementPage::OnDelete() {
  const std::vector<int> rows = m_list->GetSelectedRows();
  if (rows.empty()) return;
  // The list allows a single selected row, so the first one is the whole selection.
  m_list->DeleteItem(rows.front());
  UpdateDelete();
}

// Gives the dialog the texts of the row with real blanks and puts the markers back when the result
// returns to the row.
void CSymbolReplacementPage::OnEditRow(int row) {
  CReplacementRuleDlg rule(this);
  // The call comes queued, so the row number is checked against the list as it is now; the result
  // is written only to a row that passed.
  const bool isRow = row >= 0 && row < m_list->GetItemCount();
  if (isRow) {
    rule.m_before = QString::fromStdString(MarkerToBlanks(m_list->GetItemText(row, 0).ToStdString()));
    rule.m_after = QString::fromStdString(MarkerToBlanks(m_list->GetItemText(row, 1).ToStdString()));
  }
  if (rule.exec() != QDialog::Accepted || !isRow) return;
  m_list->SetItemText(row, 0, BlanksToMarker(rule.m_before.toStdString()).c_str());
  m_list->SetItemText(row, 1, BlanksToMarker(rule.m_after.toStdString()).c_str());
}

// Catches the double-click on the rows; other events go on to the base class.
bool CSymbolReplacementPage::eventFilter(QObject* watched, QEvent* event) {
  if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
    // The row is worked out now, because the event no longer exists when the queued call runs. A
    // click below the last row gives -1.
    const int row = index.isValid() ? index.row() : -1;
    // After the click has been handled: the dialog runs its own event loop.
    QMetaObject::invokeMethod(this, [this, row] { OnEditRow(row); }, Qt::QueuedConnection);
    // Returning true keeps the list from handling the double-click as well.
    return true;
  }
  return CMaskEditorPage::eventFilter(watched, event);
}
