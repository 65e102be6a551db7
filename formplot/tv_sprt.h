// TV=SPRT: the two selection screens of FORMPLOT. PartSel ("PRODUCT SELECTION") lists the products
// of the volume's control-chart library and collects up to 20 of them into the selection of the
// program state; CharSel ("CHARACTERISTIC SELECTION") lets the operator disable characteristics
// of the selected products. Both leave their command in selectionKey: "<" exit, ">" chart the
// selection, "?" characteristic selection, "@" chart all products.
#pragma once

#include "formplot/formplot.h"

namespace tv::formplot {

/// The product screen: on entry selectionKey "F" starts with an empty selection, any other value
/// keeps and shows the current one.
void PartSel(Formplot& fp);

/// The characteristic screen over the selected products (selectionCount > 0); returns "<" or ">".
void CharSel(Formplot& fp);

}  // namespace tv::formplot
