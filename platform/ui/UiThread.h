#pragma once
// Posted calls and posted window messages. Widgets are touched only on the UI thread (the thread
// of the QApplication): any thread posts, the UI thread runs the calls in the order each thread
// posted them. A call whose target has been destroyed is dropped.
#include <QObject>
#include <QWidget>
#include <functional>

#include "platform/win32/Types.h"

bool IsUiThread();

void PostCall(QObject* target, std::function<void()> call);

// The message reaches Dialog::OnMessage when the target is a Dialog; other targets drop it.
// Returns FALSE for a null target, as PostMessage does for a window that does not exist.
BOOL PostMessage(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam);
