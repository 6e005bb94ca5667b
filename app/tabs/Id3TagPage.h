// The ID3 tag page (kDlgId3TagTab): the album-wide tag fields and the switches that decide which tags
// are written. Every edit goes at once into the album-wide tags and every item's tags, and the
// output names are rebuilt, since templates can hold tag values.
#pragma once

#include <array>

#include "app/tabs/TabPage.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"

class CButtonST;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CTABID3Tag : public CTABPage {
  Q_OBJECT
public:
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
