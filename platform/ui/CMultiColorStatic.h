#pragma once
// A static control that writes a list of coloured runs one after another ("Tahoma", height 11,
// bold, italic and underline from each run's style), wrapping at the client width.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DarkPalette.h"

// The system's button-face colour, as a run's or the control's background.
constexpr COLORREF kButtonFaceBackground = static_cast<COLORREF>(-1);

// Style bits above the colour (the low 24 bits).
constexpr DWORD kRunBold = 1u << 24;
constexpr DWORD kRunItalic = 1u << 25;
constexpr DWORD kRunUnderline = 1u << 26;

struct ColoredTextRun {
  std::u16string text;
  DWORD style = 0;
  COLORREF background = kButtonFaceBackground;
};

// A run as the layout sees it: its text extent and whether it holds a line feed.
struct RunExtent {
  int cx;
  int cy;
  bool line_feed;
};

// The top-left corner at which each run is drawn in a client area of that width.
std::vector<QPoint> LayOutRuns(const std::vector<RunExtent>& runs, int client_width);

class CMultiColorStatic : public QWidget {
  Q_OBJECT

 public:
  explicit CMultiColorStatic(QWidget* parent = nullptr);

  // Replaces the run at index, or appends at index == count; 1 on success, 0 for a negative
  // index, one beyond the count or an empty text.
  virtual int SetItem(int index, const ColoredTextRun& run);
  // A copy, or an empty run for a bad index.
  virtual ColoredTextRun GetItem(int index) const;
  virtual int AddItem(const ColoredTextRun& run);
  virtual int AddText(const std::u16string& text, DWORD style, COLORREF background);
  virtual int RemoveItem(int index);
  virtual void RemoveAll();
  // The client area is filled with it at once, and from then on before the runs.
  virtual void SetBackgroundColor(COLORREF colour);

  int Count() const { return static_cast<int>(runs_.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ColoredTextRun> runs_;
  std::optional<QColor> background_;
};
