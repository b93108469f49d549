#pragma once
// The modal settings dialogs of the Encoding Options panel: a frameless rounded panel with a title
// line, coloured by one family of the colour rule, painted with the panel painter, tool tips on.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogLook.h"
#include "profile/OptionTables.h"

// Controls of a template that have no id of their own.
constexpr int IDC_STATIC = 0xFFFF;

class SettingsDialog : public Dialog {
  Q_OBJECT

 public:
  struct Look {
    int title_id;
    std::u16string_view title;
    DialogFamily family;
    int separator_y;
  };

  SettingsDialog(const DialogTemplate& dialog, const Look& look, const std::map<int, std::u16string>& tool_tips);

 protected:
  // A list that exchanges its position with an index of the dialog: filled with the words, it
  // shows the index when the dialog is shown, and OK stores its position, or the fallback when
  // it shows no selection (the index was outside the list).
  struct IndexList {
    int id;
    NameTable words;
    int* index;
    int fallback;
  };
  void BindIndexLists(std::vector<IndexList> lists);

  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;
  // Colours again after the enabled state of controls changed.
  void ApplyColours();
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<IndexList> index_lists_;
  DialogFamily family_;
  int separator_y_;
};
