/*
 * Shows one album for editing and keeps the form's private copy, m_album, in step with the fields.
 * SetAlbum fills the copy and the visible fields; after that a change to a field goes through
 * OnChange or OnArtistChange to ValidateFields, which stores valid values and sets the signs, and
 * the owner hears of it through onAlbumModified. Edits in the track list arrive in OnEndLabelEdit
 * and end in the same OnChange. While SetAlbum writes to the fields, m_loading silences the field
 * handlers. GetAlbum gathers the final values.
 */
#include "albummanager/AlbumInfoForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "albummanager/AlbumIcons.h"
#include "core/Lng.h"
#include "freedb/AlbumInfo.h"
#include "freedb/FreedbServices.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

// Indexes m_signs and m_signValid; the first four labels follow the same order.
enum Field { kArtist = 0, kTitle = 1, kYear = 2, kCategory = 3 };

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

std::string Lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace

CGroupBoxCtrl::CGroupBoxCtrl(QWidget* parent) : QGroupBox(parent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
}

CAlbumInfoForm::CAlbumInfoForm(QWidget* parent) : QWidget(parent), m_album(new CAlbumInfo) {
  m_group = new CGroupBoxCtrl(this);
  m_group->setObjectName(QString::number(kIdcAlbumInfoGroup));
  m_group->setTitle(Text(kStrAlbumInfo));

  m_labels[0] = new QLabel(Text(kStrAlbumArtist) + ":", m_group);
  m_labels[1] = new QLabel(Text(kStrAlbumTitle) + ":", m_group);
  m_labels[2] = new QLabel(Text(kStrAlbumYear), m_group);
  m_labels[3] = new QLabel(Text(kStrAlbumCategory), m_group);
  m_labels[4] = new QLabel(Text(kStrAlbumExtraInfo) + ":", m_group);
  for (QLabel*& sign : m_signs) {
    sign = new QLabel(m_group);
    sign->setFixedSize(16, 16);
    sign->setPixmap(FieldSign(true));
  }
  m_artist = new QLineEdit(m_group);
  m_artist->setObjectName(QString::number(kIdcAlbumInfoArtist));
  m_artist->setMaxLength(150);
  m_title = new QLineEdit(m_group);
  m_title->setObjectName(QString::number(kIdcAlbumInfoTitle));
  m_title->setMaxLength(150);
  m_year = new QLineEdit(m_group);
  m_year->setObjectName(QString::number(kIdcAlbumInfoYear));
  m_year->setMaxLength(4);
  m_year->setFixedWidth(m_year->fontMetrics().horizontalAdvance("00000") + 16);
  m_category = new QComboBox(m_group);
  m_category->setObjectName(QString::number(kIdcAlbumInfoCategory));
  for (const char* name : theCategoryNames) m_category->addItem(QString::fromUtf8(name));
  // The first addItem makes its entry current, so that choice is taken back: with nothing chosen,
  // the category counts as missing.
  m_category->setCurrentIndex(-1);
  m_extraInfo = new QPlainTextEdit(m_group);
  m_extraInfo->setObjectName(QString::number(kIdcAlbumInfoExtraInfo));
  m_extraInfo->setTabChangesFocus(true);
  m_extraInfo->setFixedHeight(m_extraInfo->fontMetrics().lineSpacing() * 3 + 10);
  m_labels[0]->setBuddy(m_artist);
  m_labels[1]->setBuddy(m_title);
  m_labels[2]->setBuddy(m_year);
  m_labels[3]->setBuddy(m_category);
  m_labels[4]->setBuddy(m_extraInfo);

  auto* grid = new QGridLayout(m_group);
  grid->setHorizontalSpacing(6);
  grid->addWidget(m_labels[0], 0, 0);
  grid->addWidget(m_signs[kArtist], 0, 1);
  grid->addWidget(m_artist, 0, 2);
  grid->addWidget(m_labels[2], 0, 3);
  grid->addWidget(m_signs[kYear], 0, 4);
  grid->addWidget(m_year, 0, 5, Qt::AlignLeft);
  grid->addWidget(m_labels[1], 1, 0);
  grid->addWidget(m_signs[kTitle], 1, 1);
  grid->addWidget(m_title, 1, 2);
  grid->addWidget(m_labels[3], 1, 3);
  grid->addWidget(m_signs[kCategory], 1, 4);
  grid->addWidget(m_category, 1, 5);
  grid->addWidget(m_labels[4], 2, 0, Qt::AlignTop);
  // Extra information has no sign, so its edit also takes the sign's column.
  grid->addWidget(m_extraInfo, 2, 1, 1, 5);
  grid->setColumnStretch(2, 1);

  m_trackList = new CAlbumTrackListCtrl(this);
  m_trackList->Initialize();
  m_trackList->onEndLabelEdit = [this](int track, int column, const std::string& text) {
    OnEndLabelEdit(track, column, text);
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_group);
  layout->addWidget(m_trackList, 1);

  // Connected after the fields have their first contents, so that setting them up reports nothing;
  // the closing SetAlbum call is covered by m_loading.
  connect(m_title, &QLineEdit::textChanged, this, [this] { OnChange(); });
  connect(m_year, &QLineEdit::textChanged, this, [this] { OnChange(); });
  connect(m_extraInfo, &QPlainTextEdit::textChanged, this, [this] { OnChange(); });
  connect(m_category, &QComboBox::currentIndexChanged, this, [this] { OnChange(); });
  connect(m_artist, &QLineEdit::textChanged, this, [this] { OnArtistChange(); });
  SetAlbum(nullptr);
}

CAlbumInfoForm::~CAlbumInfoForm() = default;

// Only shows and hides. SetAlbum fills just the parts that are switched on at that moment, so
// choose the parts first and set the album afterwards. A sign needs both its row and kPartSigns:
// flags 11 (1 + 2 + 8) show the track list, the title rows and their three signs, while kPartSigns
// alone shows nothing.
void CAlbumInfoForm::SetVisibleParts(int flags) {
  if (flags == m_parts) return;
  m_parts = flags;
  const bool titles = flags & kPartTitleRows;
  const bool categories = flags & kPartCategoryRows;
  const bool signs = flags & kPartSigns;
  for (QWidget* w : {static_cast<QWidget*>(m_labels[0]), static_cast<QWidget*>(m_labels[1]),
                     static_cast<QWidget*>(m_labels[2]), static_cast<QWidget*>(m_artist),
                     static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_year)})
    w->setVisible(titles);
  for (QWidget* w : {static_cast<QWidget*>(m_labels[3]), static_cast<QWidget*>(m_labels[4]),
                     static_cast<QWidget*>(m_category), static_cast<QWidget*>(m_extraInfo)})
    w->setVisible(categories);
  m_signs[kArtist]->setVisible(titles && signs);
  m_signs[kTitle]->setVisible(titles && signs);
  m_signs[kYear]->setVisible(titles && signs);
  m_signs[kCategory]->setVisible(categories && signs);
  m_group->setVisible(titles || categories);
  m_trackList->setVisible(flags & kPartTrackList);
}

void CAlbumInfoForm::SetAlbum(const CAlbumInfo* album) {
  // Setting the widgets fires their change signals; without this flag each would count as an edit
  // by the user and report a half-loaded album.
  m_loading = true;
  m_hasAlbum = album != nullptr;
  if (album != nullptr) m_album->Assign(*album);
  else m_album->Clear();
  if (m_parts & kPartTrackList) m_trackList->ShowAlbum(album != nullptr ? m_album.get() : nullptr);
  if (m_parts & kPartTitleRows) {
    for (QLineEdit* edit : {m_title, m_artist, m_year}) edit->setEnabled(m_hasAlbum);
    m_title->setText(m_hasAlbum ? QString::fromStdString(m_album->GetTitle()) : QString());
    m_artist->setText(m_hasAlbum ? QString::fromStdString(m_album->GetArtist()) : QString());
    m_year->setText(m_hasAlbum ? QString::fromStdString(m_album->GetYear()) : QString());
  }
  if (m_parts & kPartCategoryRows) {
    m_extraInfo->setEnabled(m_hasAlbum);
    m_category->setEnabled(m_hasAlbum);
    if (m_hasAlbum) {
      // Qt's edit keeps lines as '\n'; a stored "\r\n" must not show as an extra character.
      QString extra = QString::fromStdString(m_album->GetExtraInfo());
      extra.replace("\r\n", "\n");
      m_extraInfo->setPlainText(extra);
      const int category = FindCategory(m_album->GetCategory());
      if (category >= 0) m_category->setCurrentIndex(category);
    } else {
      m_extraInfo->clear();
      m_category->setCurrentIndex(-1);
    }
  }
  ValidateFields();
  m_dirty = false;
  m_loading = false;
}

// Stores title, artist and year even when they are empty or invalid, unlike ValidateFields, and is
// the one place where typed extra information reaches the copy. The reference points to the form's
// own album: later edits change it and the next SetAlbum overwrites it.
CAlbumInfo& CAlbumInfoForm::GetAlbum() {
  if (m_parts & kPartCategoryRows)
    m_album->SetExtraInfo(m_extraInfo->toPlainText().toStdString());
  m_album->SetArtist(m_artist->text().toStdString());
  m_album->SetTitle(m_title->text().toStdString());
  m_album->SetYear(m_year->text().toStdString());
  // ValidateFields stores the name as the list shows it; here it is lower-cased. With nothing
  // chosen the copy keeps its category.
  if (m_category->currentIndex() >= 0) m_album->SetCategory(Lower(m_category->currentText().toStdString()));
  return *m_album;
}

void CAlbumInfoForm::SetSign(int field, bool valid) {
  m_signValid[field] = valid;
  m_signs[field]->setPixmap(FieldSign(valid));
}

bool CAlbumInfoForm::IsFieldMarkedInvalid(int field) const { return !m_signValid[field]; }

// Checks all four fields before combining the results, so that each sign is refreshed even when an
// earlier field fails. An invalid field leaves the former value in the copy: after the title is
// cleared, the copy still has the last non-empty one.
bool CAlbumInfoForm::ValidateFields() {
  const std::string title = m_title->text().toStdString();
  const std::string artist = m_artist->text().toStdString();
  const std::string year = m_year->text().toStdString();
  const bool titleOk = !title.empty();
  if (titleOk) m_album->SetTitle(title);
  SetSign(kTitle, titleOk);
  const bool artistOk = !artist.empty();
  if (artistOk) m_album->SetArtist(artist);
  SetSign(kArtist, artistOk);
  // Read as the leading decimal number: "1999abc" is 1999; no number counts as 0.
  unsigned value = 0;
  if (std::sscanf(year.c_str(), "%u", &value) != 1) value = 0;
  // 999 and 2051 fail, 1000 and 2050 pass. A minus sign fails too, as %u turns "-999" into
  // 4294966297. What is stored is the text, not the number.
  const bool yearOk = value >= 1000 && value <= 2050;
  if (yearOk) m_album->SetYear(year);
  SetSign(kYear, yearOk);
  const bool categoryOk = m_category->currentIndex() >= 0;
  if (categoryOk) m_album->SetCategory(m_category->currentText().toStdString());
  SetSign(kCategory, categoryOk);
  return titleOk && artistOk && yearOk && categoryOk;
}

void CAlbumInfoForm::OnChange() {
  if (m_loading) return;
  const bool valid = ValidateFields();
  // The owner is told before m_dirty is set, so during the callback for the first change IsDirty
  // still answers false.
  if (onAlbumModified) onAlbumModified(valid);
  m_dirty = true;
  m_album->SetEditedFlag(1);
}

// Unless the album is a compilation, each row of the list repeats the album's artist, so the rows
// are rebuilt as the user types. The artist must go into the copy first, as ShowAlbum reads it
// from there.
void CAlbumInfoForm::OnArtistChange() {
  if (m_loading) return;
  if (!m_album->IsCompilation()) {
    m_album->SetArtist(m_artist->text().toStdString());
    m_trackList->ShowAlbum(m_album.get());
  }
  OnChange();
}

// The track is an index into the album, not the row on screen, which depends on the sorting. Text
// equal to the present one isn't a change and doesn't mark the album as edited; an artist is
// accepted only in a compilation.
void CAlbumInfoForm::OnEndLabelEdit(int track, int column, const std::string& text) {
  if (track < 0 || track >= m_album->GetTrackCount()) return;
  CAlbumTrack& item = m_album->GetTrack(track);
  bool changed = false;
  if (column == kColTitle && text != item.GetTitle()) {
    item.SetTitle(text);
    changed = true;
  } else if (column == kColExtra && text != item.GetExtraInfo()) {
    item.SetExtraInfo(text);
    changed = true;
  } else if (column == kColArtist && m_album->IsCompilation() && text != item.GetArtist()) {
    item.SetArtist(text);
    m_album->SetCompilation(true);
    changed = true;
  }
  if (changed) OnChange();
  // Shown again from the copy: a refused change goes back to the album's text. Queued, as the
  // list is still inside its edit when it reports.
  QMetaObject::invokeMethod(
      this, [this] { m_trackList->ShowAlbum(m_hasAlbum ? m_album.get() : nullptr); },
      Qt::QueuedConnection);
}

// Gets the keys that the focused child left unused; the extra-information edit takes Enter itself
// for a new line. Accepting Enter here keeps it from travelling on to the parent, where it could
// press a default button.
void CAlbumInfoForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (parentWidget() != nullptr) SendCommand(parentWidget(), IDCANCEL);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}
