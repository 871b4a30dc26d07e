#pragma once

namespace conferez::test {

// A row of the Detalhes grid of the demo's 13/01/2017, verified in rounding, as the comment at the
// top of demo/demo.sql lists the day: the row's kind, CCF, COO and reason, its gross sale in each
// IAT mode, and whether it is highlighted (an item that can explain a difference).
struct DemoDetailsRow {
    const char *kind, *ccf, *coo, *reason, *grossRounded, *grossTruncated;
    bool highlight;
};

// The coupons in CCF order, the items that can explain the day's differences, then the document
// that no total counts, whose CCF is null.
inline constexpr DemoDetailsRow kDemoDayDetails[] = {
    {"Cupom", "800", "1501", "", "19,00", "19,00", false},
    {"Cupom", "801", "1502", "", "10,58", "10,57", false},
    {"Cupom", "802", "1503", "", "34,30", "34,30", false},
    {"Cupom", "803", "1504", "", "17,50", "17,50", false},
    {"Cupom", "805", "1506", "", "13,20", "13,20", false},
    {"Cupom", "806", "1507", "", "9,40", "9,40", false},
    {"Cupom", "807", "1508", "", "9,48", "9,48", false},
    {"Cupom", "808", "1510", "", "6,00", "6,00", false},
    {"Cupom", "809", "1511", "", "4,00", "4,00", false},
    {"Item", "801", "1502", "arredondamento e truncamento diferem", "2,68", "2,67", true},
    {"Item", "801", "1502", "item cancelado numa venda", "7,90", "7,90", true},
    {"Item", "803", "1504", "cupom que não é venda", "15,00", "15,00", true},
    {"Item", "803", "1504", "cupom que não é venda", "2,50", "2,50", true},
    {"Fora dos totais", "", "1509", "", "", "", false},
};

}  // namespace conferez::test
