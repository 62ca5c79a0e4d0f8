#include "hailstone/ui/form.h"

namespace hailstone::ui {

std::string_view TextOf(const StoredControl& entry) {
  switch (entry.textSource) {
    case Text::kProblemStatement:
      return ProblemStatement();
    case Text::kCredit:
      return CreditLine();
    case Text::kFixed:
      break;
  }
  return entry.text;
}

// The button comes before the fields it stands below; the credit line keeps
// its place at the front of the order without being a stop.
static_assert(ByTabOrder().front() == ControlId::StaticText1);
static_assert(TabStops().count == 5 && TabStops().ids[0] == ControlId::Memo1 &&
              TabStops().ids[1] == ControlId::SeatchBtn && TabStops().ids[4] == ControlId::Memo2);

}  // namespace hailstone::ui
