#pragma once
// The "Publishing" statistics page of the Encoding Log: bandwidth, buffer and frame drops of the
// primary and the backup server; at the stop the Publishing Statistics block and its six texts.
#include <array>
#include <string>

#include "publish/connectionmanager/ConnectionStatistics.h"
#include "vendarodlg/StatusPanel.h"

class DialogStatusServer : public StatusPanel {
  Q_OBJECT

 public:
  // Primary bandwidth, buffer and frame drops, then the backup's.
  using Texts = std::array<std::u16string, 6>;

  explicit DialogStatusServer(QWidget* parent);

  // Nothing without a main dialog.
  void UpdateStatistics(StatusPanelOwner* owner, const publish::StatisticsTable& servers);
  // The six texts shown, and the block.
  std::u16string GetPublishingStatistics(Texts& texts) const;

  const Texts& Shown() const { return m_texts; }

 private:
  Texts m_texts;
};
