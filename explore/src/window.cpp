/*
 * Runs the interactive window: inputs become a request, a worker thread computes it, and the
 * window's thread draws it. Draw parses the fields and calls Start, which replaces any running
 * job; the worker posts its answer back to Done, which alone stores and draws pictures. The worker
 * and the window share a Control, which carries the cancel flag one way and progress the other.
 * Zooming or dragging restarts a short timer, and when it runs out RangeMoved asks for the range
 * now in view.
 */
#include "window.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <sstream>
#include <thread>

#include "render.h"

namespace hailstone::explore {

// One computation and its thread. Destroying it raises the cancel flag and then blocks until the
// thread has ended, so dropping a Job is enough to stop it. Without the join, destroying a running
// std::thread would terminate the program.
struct ExploreWindow::Job {
  uint64_t id = 0;
  std::shared_ptr<Control> control = std::make_shared<Control>();
  std::thread thread;
  ~Job() {
    control->cancel = true;
    if (thread.joinable()) thread.join();
  }
};

namespace {

std::vector<std::string> Words(const QString& text) {
  std::vector<std::string> words;
  std::istringstream in(text.toStdString());
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The operands each tab starts with, in the order of the tabs.
const char* const kExamples[] = {"27", "1 1000000", "1 1000000", "1 1000000", "1 1000000"};

}  // namespace

ExploreWindow::ExploreWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("hailstone-explore");
  setAccessibleName("hailstone-explore");
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setAccessibleName("View");
  for (const ViewInfo& v : Views()) {
    const int i = tabs_->addTab(v.title);
    tabs_->setTabToolTip(i, v.about);
    typed_[static_cast<size_t>(i)] = kExamples[i];
  }
  layout->addWidget(tabs_);

  auto* inputs = new QHBoxLayout;
  auto* label = new QLabel("&N or range:", this);
  operands_ = new QLineEdit(this);
  operands_->setAccessibleName("N or range");
  label->setBuddy(operands_);
  linear_ = new QCheckBox("&Linear values", this);
  glides_ = new QCheckBox("&Glides", this);
  logCounts_ = new QCheckBox("Lo&g counts", this);
  draw_ = new QPushButton("&Draw", this);
  cancel_ = new QPushButton("Cancel", this);
  save_ = new QPushButton("&Save...", this);
  auto* about = new QPushButton("&About", this);
  linear_->setAccessibleName("Linear values");
  glides_->setAccessibleName("Glides instead of cycle lengths");
  logCounts_->setAccessibleName("Log counts");
  draw_->setAccessibleName("Draw");
  cancel_->setAccessibleName("Cancel");
  save_->setAccessibleName("Save the picture");
  about->setAccessibleName("About");
  cancel_->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{label, operands_, linear_, glides_, logCounts_,
                                                    draw_, cancel_, save_, about}) {
    inputs->addWidget(w, w == operands_ ? 1 : 0);
  }
  layout->addLayout(inputs);

  plot_ = new QCustomPlot(this);
  plot_->setAccessibleName("Plot");
  plot_->setFocusPolicy(Qt::StrongFocus);
  plot_->setMinimumSize(400, 300);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->setToolTip("Drag to move, wheel to zoom; with the keyboard: + and - zoom, arrows move");
  plot_->installEventFilter(this);
  layout->addWidget(plot_, 1);

  auto* bottom = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setAccessibleName("Progress");
  // Progress is shown in thousandths, matching the factor in ShowProgress.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(200);
  status_ = new QLabel(this);
  status_->setAccessibleName("Status");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bottom->addWidget(progress_);
  bottom->addWidget(status_, 1);
  layout->addLayout(bottom);

  poll_ = new QTimer(this);
  poll_->setInterval(50);
  // Every range change restarts this timer, so a drag or a run of wheel turns leads to one
  // recomputation, 400 ms after the last change.
  zoomed_ = new QTimer(this);
  zoomed_->setSingleShot(true);
  zoomed_->setInterval(400);

  connect(tabs_, &QTabBar::currentChanged, this, &ExploreWindow::ViewChosen);
  connect(operands_, &QLineEdit::returnPressed, this, &ExploreWindow::Draw);
  connect(draw_, &QPushButton::clicked, this, &ExploreWindow::Draw);
  connect(cancel_, &QPushButton::clicked, this, &ExploreWindow::Cancel);
  connect(save_, &QPushButton::clicked, this, &ExploreWindow::SaveAs);
  connect(about, &QPushButton::clicked, this, &ExploreWindow::About);
  connect(poll_, &QTimer::timeout, this, &ExploreWindow::ShowProgress);
  connect(zoomed_, &QTimer::timeout, this, &ExploreWindow::RangeMoved);
  // Range changes made by drawing itself are ignored here; otherwise a finished picture could ask
  // for itself again.
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (!drawing_) zoomed_->start();
  });
  connect(plot_, &QCustomPlot::mouseMove, this, &ExploreWindow::Hover);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &ExploreWindow::Cancel);
  for (int i = 0; i < 5; ++i) {
    auto* key = new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
    connect(key, &QShortcut::activated, this, [this, i] { tabs_->setCurrentIndex(i); });
  }
  // The tabs were added before currentChanged was connected, so the first tab's inputs have to be
  // set up by hand.
  ViewChosen(0);
  resize(1000, 700);
}

// Defined here because the unique_ptr needs the complete Job. Destroying job_ joins the worker
// before the QWidget base goes, so the worker cannot post to a dead window.
ExploreWindow::~ExploreWindow() = default;

QString ExploreWindow::Status() const { return status_->text(); }

void ExploreWindow::SetStatus(const QString& text) {
  status_->setText(text);
  status_->setAccessibleDescription(text);
}

void ExploreWindow::ViewChosen(int index) {
  // The field's text is kept for the tab being left. On the first call shown_ is -1 and there is
  // nothing to keep.
  if (shown_ >= 0) typed_[static_cast<size_t>(shown_)] = operands_->text();
  shown_ = index;
  const ViewInfo& info = Views()[static_cast<size_t>(index)];
  operands_->setText(typed_[static_cast<size_t>(index)]);
  operands_->setPlaceholderText(info.operands);
  operands_->setAccessibleDescription(QString("%1: %2").arg(info.operands, info.about));
  linear_->setVisible(info.view == View::kFlight);
  glides_->setVisible(info.view == View::kHistogram);
  logCounts_->setVisible(info.view == View::kHistogram);
}

void ExploreWindow::Show(const Request& request) {
  const auto index = static_cast<int>(request.view);
  // The tab goes first: changing it runs ViewChosen at once, which overwrites the operands field
  // with that tab's kept text.
  tabs_->setCurrentIndex(index);
  std::string operands;
  if (request.view == View::kFlight) {
    for (const wide::BigInt& n : request.ns) operands += (operands.empty() ? "" : " ") + n.str();
  } else {
    operands = std::to_string(request.lo) + " " + std::to_string(request.hi);
  }
  operands_->setText(QString::fromStdString(operands));
  linear_->setChecked(request.linear);
  glides_->setChecked(request.glides);
  logCounts_->setChecked(request.logCounts);
  Draw();
}

void ExploreWindow::Draw() {
  const ViewInfo& info = Views()[static_cast<size_t>(tabs_->currentIndex())];
  std::vector<std::string> words = Words(operands_->text());
  words.insert(words.begin(), info.name);
  // A box left ticked under another view is hidden and must not add its flag, since ParseRequest
  // refuses a flag that is not the view's own.
  if (linear_->isVisible() && linear_->isChecked()) words.push_back("--linear");
  if (glides_->isVisible() && glides_->isChecked()) words.push_back("--glides");
  if (logCounts_->isVisible() && logCounts_->isChecked()) words.push_back("--log");
  try {
    // ParseRequest throws before Start is entered, so bad input leaves a running computation and
    // the present picture alone.
    Start(ParseRequest(words));
  } catch (const InputError& e) {
    SetStatus(QString::fromStdString(e.what()));
    // Emitted directly, before Draw returns, unlike the end of a computation, which arrives
    // through the event loop.
    emit Finished();
  }
}

void ExploreWindow::Start(const Request& request) {
  // This waits on the window's thread until the old worker notices its cancel flag and ends.
  job_.reset();  // a computation still running is stopped first
  auto job = std::make_unique<Job>();
  // By number, not address: a new job may take a replaced one's memory
  // while the replaced one's answer is still on its way.
  const uint64_t id = job->id = ++jobs_;
  // The plot is laid out for the new view only once its picture is drawn;
  // until then the columns are measured on a plot of the same size.
  QCustomPlot sizing;
  sizing.resize(plot_->size());
  PreparePlot(sizing, request);
  const uint32_t columns = PlotColumns(sizing);
  // The worker holds its own reference to the control and does not reach through job_, which
  // belongs to the window's thread.
  std::shared_ptr<Control> control = job->control;
  job->thread = std::thread([this, id, request, columns, control] {
    std::optional<Picture> picture;
    QString error;
    try {
      picture = ComputePicture(request, columns, control.get());
    } catch (const Cancelled&) {
      error = "cancelled; the picture before stays";
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    // Queued, so that Done runs on the window's thread, where widgets may be touched. Called
    // straight from the worker, Done would reset job_ and make the thread join itself.
    QMetaObject::invokeMethod(
        this, [this, id, picture = std::move(picture), error] { Done(id, picture, error); },
        Qt::QueuedConnection);
  });
  // Setting job_ after the thread has started is harmless: Done waits in this thread's event loop
  // and cannot run before Start returns.
  job_ = std::move(job);
  cancel_->setEnabled(true);
  progress_->setValue(0);
  SetStatus(QString("computing %1...").arg(Info(request.view).name));
  poll_->start();
}

void ExploreWindow::Done(uint64_t id, std::optional<Picture> picture, const QString& error) {
  // If job 2 replaces job 1, job 1's queued answer arrives with id 1 against job_->id 2. It is
  // dropped without emitting Finished, so listeners hear only of job 2.
  if (job_ == nullptr || id != job_->id) return;  // one that was replaced
  job_.reset();
  poll_->stop();
  cancel_->setEnabled(false);
  progress_->setValue(picture ? progress_->maximum() : 0);
  if (picture) {
    picture_ = std::move(picture);
    // Drawing may set the x axis range, which fires rangeChanged; the flag marks such changes as
    // not the user's.
    drawing_ = true;
    DrawPicture(*plot_, *picture_);
    drawing_ = false;
    const QString what =
        QString("%1 %2").arg(Info(picture_->request.view).name,
                             QString::fromStdString(OperandText(picture_->request, true)));
    plot_->setAccessibleDescription(what);
    SetStatus(QString("drew %1").arg(what));
  } else {
    SetStatus(error);
  }
  emit Finished();
}

void ExploreWindow::Cancel() {
  // Only raises the flag. The job stays, and Busy stays true, until the worker's answer reaches
  // Done.
  if (job_ != nullptr) job_->control->cancel = true;
}

void ExploreWindow::ShowProgress() {
  // A done value of 0.25 becomes 250 of the bar's 1000.
  if (job_ != nullptr) progress_->setValue(static_cast<int>(job_->control->done.load() * 1000));
}

// A zoom or drag of a range's picture asks for it again over the N now in
// view, at the plot's resolution.
void ExploreWindow::RangeMoved() {
  if (!picture_ || drawing_) return;
  Request request = picture_->request;
  if (request.view != View::kShape && request.view != View::kPeaks) return;
  const QCPRange range = plot_->xAxis->range();
  // UINT64_MAX itself rounds up to 2^64 as a double, and converting that back to uint64_t is
  // undefined, so the clamp stops one double lower.
  const double top = 18446744073709549568.0;  // the largest double below 2^64
  // Rounding inwards takes only whole N inside the view: 5000.3 to 8999.7 asks for 5001 to 8999.
  const double lo = std::clamp(std::ceil(range.lower), 1.0, top);
  const double hi = std::clamp(std::floor(range.upper), 1.0, top);
  // A view between two neighbouring integers holds no N: 5.2 to 5.8 gives 6 and 5.
  if (hi < lo) return;
  request.lo = static_cast<uint64_t>(lo);
  request.hi = static_cast<uint64_t>(hi);
  // A shift too small to bring in or lose an N needs no new computation.
  if (request.lo == picture_->request.lo && request.hi == picture_->request.hi) return;
  operands_->setText(QString("%1 %2").arg(request.lo).arg(request.hi));
  Start(request);
}

// The plot's keys: + and - zoom along N (or steps) about the middle, the
// arrows move a tenth of the view; a range's picture is then recomputed
// as for the mouse.
bool ExploreWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_ || event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  QCPAxis* axis = plot_->xAxis;
  const double centre = axis->range().center();
  const bool log = axis->scaleType() == QCPAxis::stLogarithmic;
  switch (key->key()) {
    case Qt::Key_Plus:
    // Plus shares its key with = on many keyboards, so it works without Shift too.
    case Qt::Key_Equal:
      axis->scaleRange(0.5, centre);
      break;
    case Qt::Key_Minus:
      axis->scaleRange(2, centre);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const double sign = key->key() == Qt::Key_Left ? -1 : 1;
      if (log) {
        axis->scaleRange(1, centre);
        // On a log axis a tenth of the view is a tenth of its ratio's exponent. From 1 to 1000000
        // the factor is 10^0.6, about 3.98; multiplying both ends by it moves the view and keeps
        // the ratio.
        const double factor = std::pow(axis->range().upper / axis->range().lower, 0.1 * sign);
        axis->setRange(axis->range().lower * factor, axis->range().upper * factor);
      } else {
        axis->moveRange(sign * axis->range().size() / 10);
      }
      break;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
  // The range change has already started the zoom timer; this shows the move at once with the old
  // data.
  plot_->replot();
  return true;
}

void ExploreWindow::Hover(QMouseEvent* event) {
  if (!picture_) return;
  const QString text = DescribePoint(*plot_, *picture_, event->position());
  // Over empty ground the last status text stays.
  if (text.isEmpty()) return;
  SetStatus(text);
  QToolTip::showText(event->globalPosition().toPoint(), text, plot_);
}

void ExploreWindow::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(this, "Save the picture", "hailstone.png",
                                                    "Pictures (*.png *.svg *.pdf)");
  if (path.isEmpty()) return;
  try {
    // Saves the plot as it stands, zoom included, at its size on screen. A name with an unknown
    // ending throws here and ends up in the status line.
    SavePlot(*plot_, path, plot_->width(), plot_->height());
    SetStatus("saved " + path);
  } catch (const InputError& e) {
    SetStatus(QString::fromStdString(e.what()));
  }
}

void ExploreWindow::About() {
  QMessageBox::about(
      this, "About hailstone-explore",
      "<p><b>hailstone-explore</b>: pictures of the 3n+1 problem, a number's flight and a range's "
      "shape, histograms, peaks and records.</p>"
      "<p>This program is free software: you can redistribute it and/or modify it under the terms "
      "of the GNU General Public License as published by the Free Software Foundation, either "
      "version 3 of the License, or (at your option) any later version. It is distributed "
      "WITHOUT ANY WARRANTY. It uses QCustomPlot, licensed under the GPL version 3.</p>"
      "<p>The engines and the other programs of hailstone are under the MIT licence.</p>");
}

}  // namespace hailstone::explore
