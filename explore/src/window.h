// The window: a tab for each view, its inputs, a plot, a progress bar and
// Cancel. Pictures are computed on a thread of their own; the plot keeps
// the last finished one until a new one is done.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "picture.h"

class QCheckBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTimer;

namespace hailstone::explore {

class ExploreWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ExploreWindow(QWidget* parent = nullptr);
  ~ExploreWindow() override;

  // Shows the request's view and inputs, and draws it.
  void Show(const Request& request);
  // Starts drawing what the inputs ask for; a bad input is shown, not drawn.
  void Draw();
  void Cancel();
  bool Busy() const { return job_ != nullptr; }

  QCustomPlot* Plot() const { return plot_; }
  const std::optional<Picture>& Current() const { return picture_; }
  QString Status() const;

 signals:
  // After each computation ends: drawn, refused, failed or cancelled.
  void Finished();

 private:
  struct Job;
  void ViewChosen(int index);
  void Start(const Request& request);
  void Done(uint64_t id, std::optional<Picture> picture, const QString& error);
  void ShowProgress();
  void RangeMoved();
  void Hover(QMouseEvent* event);
  void SaveAs();
  void About();
  void SetStatus(const QString& text);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QTabBar* tabs_;
  QLineEdit* operands_;
  QCheckBox* linear_;
  QCheckBox* glides_;
  QCheckBox* logCounts_;
  QPushButton* draw_;
  QPushButton* cancel_;
  QPushButton* save_;
  QProgressBar* progress_;
  QLabel* status_;
  QCustomPlot* plot_;
  QTimer* poll_;
  QTimer* zoomed_;
  std::array<QString, 5> typed_;  // each view's operands, kept when the tab changes
  std::optional<Picture> picture_;
  std::unique_ptr<Job> job_;
  uint64_t jobs_ = 0;     // jobs started, the last one's number
  int shown_ = -1;        // the tab whose operands the field holds
  bool drawing_ = false;  // set while the plot is redrawn, so its range changes are ours
};

}  // namespace hailstone::explore
