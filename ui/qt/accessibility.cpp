#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QStringList>

#include "controls.h"

namespace hailstone::ui {
namespace {

// The credit line as a link. A sighted user clicks it; a screen reader's
// user, who cannot Tab to it (it is no tab stop), follows it through the
// press action, which clicks it as the mouse does.
class CreditLineAccessible : public QAccessibleWidget {
 public:
  explicit CreditLineAccessible(ClickableLabel* label)
      : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return Label()->text();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
  }

  QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }

  void doAction(const QString& action) override {
    if (action == QAccessibleActionInterface::pressAction()) emit Label()->clicked();
  }

  QStringList keyBindingsForAction(const QString& /*action*/) const override { return {}; }

 private:
  ClickableLabel* Label() const { return static_cast<ClickableLabel*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("TForm1"))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (className == QLatin1String(ClickableLabel::staticMetaObject.className())) {
    return new CreditLineAccessible(static_cast<ClickableLabel*>(widget));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace hailstone::ui
