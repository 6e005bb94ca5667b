// The ID3 tag page (3038): the album-wide tag fields and the switches that decide which tags
// are written. Every edit goes at once into the album-wide tags and every item's tags, and the
// output names are rebuilt, since templates can hold tag values.
#pragma once

#include <array>

#include "app/tabs/TabPage.h"
#include "resources/CommandIds.h"

class CButtonST;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CTABID3Tag : public CTABPage {
  Q_OBJECT
public:
  enum : unsigned {
    IDC_V1 = 2094, IDC_V2 = 2095, IDC_OGG = 2227, IDC_WMA = 2228, IDC_ARTIST = 554, IDC_ALBUM = 555,
    IDC_YEAR = 556, IDC_GENRE = 2093, IDC_COMMENT = 557, IDC_COMPOSER = 2211, IDC_ORIG_ARTIST = 2205,
    IDC_COPYRIGHT = 2240, IDC_URL = 2203, IDC_ENCODED_BY = 2241, IDC_EXTRA_GROUP = 2237,
  };
  // The case menu's commands.
  enum : unsigned {
    ID_CASE_AS_IS = kCmdCaseAsIs, ID_CASE_FIRST = kCmdCaseUpperFirstLetter,
    ID_CASE_WORDS = kCmdCaseUpperAllFirstLetters, ID_CASE_LOWER = kCmdCaseLowerAll,
    ID_CASE_UPPER = kCmdCaseUpperAll, ID_CASE_RANDOM = kCmdCaseRandomize, ID_CASE_INVERT = kCmdCaseInvert,
    ID_CASE_CLEAR = kCmdCaseClear,
  };

  explicit CTABID3Tag(QWidget* parent = nullptr);
  void LoadFromSettings() override;

  void ApplyTagChange();
  // Shows the case menu under the button and changes the edit's text by the choice.
  void ShowCaseMenu(CButtonST* button, QLineEdit* edit);
  // The text changed by a case command (letters: characters whose two cases differ).
  static QString ChangeCase(unsigned command, const QString& text);

  QLineEdit* GetEdit(unsigned id) const;
  CButtonST* GetCaseButton(unsigned editId) const;

protected:
  void AddToolTips() override;

private:
  enum Field { Artist, Album, Year, Comment, Composer, OrigArtist, Copyright, Url, EncodedBy, FieldCount };
  void OnSwitch(int kind);
  void OnGenreChanged();
  void OnFieldEdited(int field);
  void EnableCaseButton(int field, bool enable);

  std::array<QCheckBox*, 4> m_switches{};
  std::array<QLineEdit*, FieldCount> m_edits{};
  std::array<QLabel*, FieldCount> m_labels{};
  std::array<CButtonST*, FieldCount> m_caseButtons{};  // none for the year
  QComboBox* m_genre;
  QLabel* m_genreLabel;
  bool m_loading = false;
};
