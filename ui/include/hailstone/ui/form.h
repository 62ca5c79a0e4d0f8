// What every front end does the same way with the layout table, whatever its
// toolkit: the text a control starts with, the order Tab visits the controls
// in, and the binding of each control to the form's member of its name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "hailstone/ui/layout.h"

namespace hailstone::ui {

// The text a control shows when the window opens, with "\n" between lines.
std::string_view TextOf(const StoredControl& entry);

// Every control, those in the tab order first, by their number (the credit
// line among them, though it is no stop), then the rest in declaration
// order.
constexpr std::array<ControlId, kControls.size()> ByTabOrder() {
  std::array<ControlId, kControls.size()> order{};
  const auto rank = [](ControlId id) {
    const int tabOrder = Control(id).tabOrder;
    return tabOrder < 0 ? static_cast<int>(kControls.size()) : tabOrder;
  };
  // An insertion sort: stable, and usable at compile time.
  for (size_t i = 0; i < kControls.size(); ++i) {
    size_t at = i;
    while (at > 0 && rank(order[at - 1]) > rank(kControls[i].id)) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = kControls[i].id;
  }
  return order;
}

// The controls Tab stops at, in the order it visits them.
struct TabStopList {
  std::array<ControlId, kControls.size()> ids{};
  size_t count = 0;

  constexpr const ControlId* begin() const { return ids.data(); }
  constexpr const ControlId* end() const { return ids.data() + count; }
};

constexpr TabStopList TabStops() {
  TabStopList stops;
  for (const ControlId id : ByTabOrder()) {
    if (Control(id).tabStop) stops.ids[stops.count++] = id;
  }
  return stops;
}

// Hands `bind` each control's id with the member of `form` that bears the
// control's name, in declaration order, so that a front end fills its
// members from the controls it made: bind(ControlId, Member&).
template <typename Form, typename Bind>
void BindControls(Form& form, Bind&& bind) {
  bind(ControlId::StaticText1, form.StaticText1);
  bind(ControlId::Memo1, form.Memo1);
  bind(ControlId::Label1, form.Label1);
  bind(ControlId::Label2, form.Label2);
  bind(ControlId::SeatchBtn, form.SeatchBtn);
  bind(ControlId::Edit1, form.Edit1);
  bind(ControlId::Edit2, form.Edit2);
  bind(ControlId::Memo2, form.Memo2);
}

}  // namespace hailstone::ui
