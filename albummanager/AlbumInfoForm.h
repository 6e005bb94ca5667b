// The form in which the user sees and edits one freedb album: artist, title, year, category,
// extra information and, through its track list, the track texts. The form works on its own
// copy of the album, marks each invalid required field with a red sign as the user types, and
// tells its owner after every change whether the album is complete.
#pragma once

#include <QGroupBox>
#include <QWidget>
#include <functional>
#include <memory>

#include "albummanager/AlbumTrackListCtrl.h"
#include "controls/Commands.h"

class CAlbumInfo;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

constexpr unsigned WM_FREEDB_ALBUM_MODIFIED = 1027;

// The form's group box; it fills its background with the window colour.
class CGroupBoxCtrl : public QGroupBox {
public:
  explicit CGroupBoxCtrl(QWidget* parent = nullptr);
};

// Visible-parts flags.
enum FormParts : int {
  kPartTrackList = 1,
  kPartTitleRows = 2,     // artist, title and year
  kPartCategoryRows = 4,  // category and extra information
  kPartSigns = 8,
};

class CAlbumInfoForm : public QWidget {
public:
  explicit CAlbumInfoForm(QWidget* parent = nullptr);
  ~CAlbumInfoForm() override;

  void SetVisibleParts(int flags);
  int GetVisibleParts() const { return m_parts; }
  // Shows a copy of the album (null: none); sends nothing and clears the dirty flag.
  void SetAlbum(const CAlbumInfo* album);
  // Reads the visible fields into the form's copy and returns it; the category lower-cased.
  CAlbumInfo& GetAlbum();
  // Checks the four required fields, shows their signs and stores the valid ones in the copy.
  bool ValidateFields();
  bool IsDirty() const { return m_dirty; }

  // After every change by the user: whether the album is complete (WM_FREEDB_ALBUM_MODIFIED).
  std::function<void(bool valid)> onAlbumModified;

  CAlbumTrackListCtrl* GetTrackList() const { return m_trackList; }
  QLineEdit* GetArtistEdit() const { return m_artist; }
  QLineEdit* GetTitleEdit() const { return m_title; }
  QLineEdit* GetYearEdit() const { return m_year; }
  QComboBox* GetCategoryCombo() const { return m_category; }
  QPlainTextEdit* GetExtraInfoEdit() const { return m_extraInfo; }
  // The sign beside a field: 0 artist, 1 title, 2 year, 3 category.
  bool IsFieldMarkedInvalid(int field) const;
  QLabel* GetSign(int field) const { return m_signs[field]; }

protected:
  // Enter does nothing; Escape is the owner's Cancel.
  void keyPressEvent(QKeyEvent* event) override;

private:
  void OnChange();
  void OnArtistChange();
  void OnEndLabelEdit(int track, int column, const std::string& text);
  void SetSign(int field, bool valid);

  std::unique_ptr<CAlbumInfo> m_album;
  bool m_hasAlbum = false;
  bool m_dirty = false;
  bool m_loading = false;
  int m_parts = kPartTrackList | kPartTitleRows | kPartCategoryRows | kPartSigns;
  bool m_signValid[4] = {true, true, true, true};

  CGroupBoxCtrl* m_group;
  QLabel* m_labels[5];  // artist, title, year, category, extra information
  QLabel* m_signs[4];
  QLineEdit* m_artist;
  QLineEdit* m_title;
  QLineEdit* m_year;
  QComboBox* m_category;
  QPlainTextEdit* m_extraInfo;
  CAlbumTrackListCtrl* m_trackList;
};
