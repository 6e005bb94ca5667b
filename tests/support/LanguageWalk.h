// Walks windows under the shipped German language file: every text they show is German from
// the language file (or a number, a path, a name the test gives as data), none is the English
// built-in text of an id the file translates, and the mnemonics of one window are unique.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "controls/OdMenu.h"
#include "core/Lng.h"
#include "platform/PrivateProfile.h"
#include "resources/MenuResources.h"
#include "resources/StringTable.h"

namespace testsupport {

inline const std::string kGermanLng = std::string(TW_PROGRAM_DIR) + "/Lng/Deutsch.lng";

// What the user reads of a caption: mnemonic marks dropped, "&&" kept as one '&'.
inline QString Shown(QString text) {
  text.replace("&&", QChar(0x1));
  text.remove('&');
  text.replace(QChar(0x1), '&');
  return text;
}

// The texts as pieces: lines and tab-separated cells, trimmed.
inline QStringList Pieces(const QString& text) {
  QStringList out;
  for (const QString& piece : text.split(QRegularExpression("[\\t\\r\\n]"), Qt::SkipEmptyParts))
    if (!piece.trimmed().isEmpty()) out << piece.trimmed();
  return out;
}

// Every German value of the file, decoded.
inline QStringList GermanTexts() {
  QStringList texts;
  for (const std::string& section : PrivateProfile::GetSectionNames(kGermanLng)) {
    if (section == "Description") continue;
    for (const std::string& key : PrivateProfile::GetKeyNames(kGermanLng, section))
      texts << QString::fromStdString(
          UnescapeLngText(PrivateProfile::GetString(kGermanLng, section, key, "")));
  }
  return texts;
}

class LanguageWalk {
public:
  LanguageWalk(const QStringList& data) {
    std::set<QString> german;
    QStringList words;
    for (const QString& text : GermanTexts())
      for (const QString& piece : Pieces(Shown(text))) {
        german.insert(piece);
        // A format's fixed parts; the arguments are numbers, names and paths.
        for (const QString& part : piece.split(QRegularExpression("%[-+ #0-9.]*[hlL]*[a-zA-Z]")))
          if (part.contains(QRegularExpression("\\p{L}"))) words << Bounded(part.trimmed());
      }
    for (const QString& d : data) words << Bounded(Shown(d));
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) {
      return a.size() > b.size();
    });
    m_known = QRegularExpression("(?<![\\p{L}\\p{N}])(?:" + words.join('|') + ")(?![\\p{L}\\p{N}])",
                                 QRegularExpression::UseUnicodePropertiesOption);
    if (!m_known.isValid()) m_faults << "the known texts make no pattern: " + m_known.errorString();
    // The English texts of translated ids; the ones German shares ("Status", "Album") are fine.
    for (unsigned id : ResourceStringIds()) {
      const QString english = QString::fromUtf8(LoadResourceString(id));
      for (const QString& piece : Pieces(Shown(english)))
        if (!german.count(piece)) m_english.insert(piece);
    }
    for (const MenuResource& menu : AllMenuResources())
      for (int i = 0; i < menu.count; ++i)
        for (const QString& piece : Pieces(Shown(QString::fromUtf8(menu.items[i].text))))
          if (!german.count(piece)) m_english.insert(piece);
  }

  // A known text as a pattern for whole words: what it has around its words (a colon, a
  // bracket) may stand next to a number or a name.
  static QString Bounded(const QString& text) {
    static const QRegularExpression edges("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$",
                                          QRegularExpression::UseUnicodePropertiesOption);
    return QRegularExpression::escape(QString(text).remove(edges));
  }

  void Check(const QString& where, const QString& raw) {
    const QString text = Shown(raw);
    if (text.trimmed().isEmpty()) return;
    for (const QString& piece : Pieces(text))
      if (m_english.count(piece))
        m_faults << where + ": English \"" + piece + "\"";
    QString rest = text;
    rest.remove(m_known);
    // Paths and file names are the user's; untitled tracks are named "Track01" or "Track 1" on.
    rest.remove(QRegularExpression("\\bTrack ?\\d+\\b"));
    // The tags of the name templates ("<artist>") are the same in every language.
    rest.remove(QRegularExpression("<\\w+>"));
    rest.remove(QRegularExpression("\\S*[/.]\\S*"));
    if (rest.contains(QRegularExpression("\\p{L}{2,}", QRegularExpression::UseUnicodePropertiesOption)))
      m_faults << where + ": not from the language file \"" + text + "\" (left: \"" +
                      rest.simplified() + "\")";
  }

  // The visible widgets under the root, their tooltips included. The mnemonics of one window
  // are unique.
  void Walk(QWidget* root, const QString& where) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    std::map<QString, QString> mnemonics;
    const auto mnemonic = [&](const QString& at, const QString& text) {
      const qsizetype amp = QString(text).replace("&&", "  ").indexOf('&');
      if (amp < 0 || amp + 1 >= text.size()) return;
      const QString key = text.mid(amp + 1, 1).toLower();
      const auto [it, fresh] = mnemonics.emplace(key, text);
      // Twin captions told apart by a number ("ID3v1", "ID3v2") share their letter by design.
      const auto digitless = [](QString s) { return s.remove(QRegularExpression("\\d")); };
      if (!fresh && digitless(it->second) != digitless(text))
        m_faults << at + ": mnemonic '" + key + "' of \"" + text + "\" also in \"" + it->second + "\"";
    };
    for (QWidget* w : widgets) {
      if (!w->isVisibleTo(root->window()) && w != root) continue;
      const QString at = where + "/" + w->metaObject()->className() + "#" + w->objectName();
      if (w->isWindow()) Check(at + " title", w->windowTitle());
      Check(at + " tooltip", w->toolTip());
      if (auto* label = qobject_cast<QLabel*>(w)) {
        Check(at, label->text());
        if (label->textFormat() != Qt::RichText) mnemonic(at, label->text());
      }
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        Check(at, button->text());
        mnemonic(at, button->text());
      }
      if (auto* group = qobject_cast<QGroupBox*>(w)) {
        Check(at, group->title());
        mnemonic(at, group->title());
      }
      if (auto* edit = qobject_cast<QLineEdit*>(w)) Check(at + " placeholder", edit->placeholderText());
      if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable() &&
                                                     !m_dataLists.count(w->objectName()))
        for (int i = 0; i < combo->count(); ++i) Check(at + " item", combo->itemText(i));
      if (auto* tabs = qobject_cast<QTabBar*>(w))
        for (int i = 0; i < tabs->count(); ++i) Check(at + " tab", tabs->tabText(i));
      if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
        for (int i = 0; i < header->count(); ++i)
          Check(at + " column", header->model()->headerData(i, header->orientation()).toString());
      if (auto* bar = qobject_cast<QToolBar*>(w))
        for (QAction* a : bar->actions()) {
          Check(at + " button", a->text());
          Check(at + " hint", a->statusTip());
        }
    }
  }

  void WalkMenu(QMenu* menu, const QString& where) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      const OdMenuItem* record = OdMenu::RecordOf(a);
      const QString caption = record ? record->text : a->text();
      Check(where + " > " + caption, caption);
      Check(where + " > " + caption + " hint", a->statusTip());
      if (a->menu()) WalkMenu(a->menu(), where + " > " + caption);
    }
  }

  QStringList Faults() const { return m_faults; }
  // A list whose items are data (the servers of a server list).
  void SkipItemsOf(const QString& objectName) { m_dataLists.insert(objectName); }

private:
  QRegularExpression m_known;
  std::set<QString> m_english;
  std::set<QString> m_dataLists;
  QStringList m_faults;
};

}  // namespace testsupport
