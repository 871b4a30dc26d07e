#include "passes/CorrectionWalk.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "arithmetic/Variant.h"
#include "passes/CorrectionStatements.h"
#include "passes/ItemAmounts.h"

namespace conferez::correction {
namespace {

// The column saying whether a row qualifies for each corrected pair (kPairs order).
constexpr std::array<const char*, kPairCount> kQualifies{
    nullptr, "contaCancelamento", "contaDesconto", "contaAcrescimo", "contaLiquido"};

// A null quantity counts as below 1.
bool belowOne(const Variant& v) {
    return v.isNull() || toDouble(v) < 1.0;
}

std::string reportText(const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Null:
            return {};
        case Variant::Kind::Integer:
            return std::to_string(v.integer());
        case Variant::Kind::Double: {
            // The shortest text that reads back to the same double, whatever the locale.
            char buf[32];
            const auto end = std::to_chars(buf, buf + sizeof buf, v.dbl());
            return std::string(buf, end.ptr);
        }
        case Variant::Kind::Currency:
            return v.currency().text();
        case Variant::Kind::Text:
            return v.text();
    }
    return {};
}

// A column's value as the server holds it, every digit kept: a decimal's own text, a double's
// shortest text that reads back to the same double, never in exponent form.
std::string exactText(const db::Query& rows, const std::string& column) {
    std::string text = rows.asString(column);
    if (text.find_first_of("eE") != std::string::npos) {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        char buf[400];
        const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        text.assign(buf, end.ptr);
    }
    return text;
}

class Walk {
  public:
    Walk(db::Query& items, db::Connection& connection, const WalkTotals& totals)
        : items_(items), connection_(connection), totals_(totals) {
        for (PairIndex k : kCorrected) qualifies_[k] = items_.fieldIndex(kQualifies[k]);
    }

    std::vector<PlannedStore> run() {
        for (PairIndex k : kCorrected) pending_[k] = totals_.ecf[k] != totals_.sales[k];
        walk();
        // The net sale comes last: the discounts and increases just corrected move it, and its
        // difference is what remains once they are in, so that one pass converges.
        if (pending_[kNetSale])
            netSaleWalk();
        return std::move(stores_);
    }

    template <typename Pairs>
    bool anyPending(const Pairs& pairs) const {
        for (PairIndex k : pairs) {
            if (pending_[k])
                return true;
        }
        return false;
    }

    // Cancellations, discounts and increases: each whole difference into its first row.
    void walk() {
        static constexpr std::array<PairIndex, 3> kFirst{kCancellations, kDiscounts, kIncreases};
        db::Query& items = items_;
        if (!anyPending(kFirst))
            return;
        rowNumber_ = 0;
        for (items.first(); !items.eof(); items.next(), ++rowNumber_) {
            if (belowOne(items.value("qtde")))
                continue;
            for (PairIndex k : kFirst) {
                if (pending_[k] && items.asInteger(qualifies_[k]) == 1)
                    apply(k, totals_.ecf[k] - totals_.sales[k]);
            }
            if (!anyPending(kFirst))
                return;
        }
    }

    // The net sale recomputed from the day's rows as the corrections above leave them, with the
    // verification's arithmetic and IAT mode; what still differs from the printer goes into the
    // first row that qualifies, nothing when nothing does.
    void netSaleWalk() {
        const IatMode iat = totals_.iatMode;
        Currency net = totals_.sales[kNetSale];
        for (const Touched& t : touched_)
            net = net - netAmount(t.netBefore, iat) + netAmount(netAfter(t), iat);
        const Currency difference = totals_.ecf[kNetSale] - net;
        if (difference.isZero()) {
            pending_[kNetSale] = false;
            return;
        }
        db::Query& items = items_;
        rowNumber_ = 0;
        for (items.first(); !items.eof(); items.next(), ++rowNumber_) {
            if (belowOne(items.value("qtde")) || items.asInteger(qualifies_[kNetSale]) != 1)
                continue;
            if (apply(kNetSale, difference))
                return;
        }
    }

    // An item's net amount as a sales total takes it.
    static Currency netAmount(double amount, IatMode iatMode) {
        Currency total;
        addItemAmount(total, amount, iatMode);
        return total;
    }

    // The columns of the item's net amount (qtde * valUn + valAcrecimo - valDesconto), in that
    // order, as a row holds them.
    static constexpr std::array<const char*, 4> kNetColumns{"qtde", "valUn", "valAcrecimo",
                                                            "valDesconto"};

    // A row that took the discounts or the increases correction (it counts in the net sale, as
    // both qualify only such rows): its net amount as read, and its columns as the corrections
    // leave them.
    struct Touched {
        std::size_t row = 0;
        double netBefore = 0;
        std::array<std::optional<std::string>, 4> texts;  // none: null
        std::array<db::Query::NumberKind, 4> kinds{};
    };

    void noteTouched(const char* column, Currency newValue) {
        db::Query& items = items_;
        const std::size_t row = rowNumber();
        auto t = std::find_if(touched_.begin(), touched_.end(),
                              [&](const Touched& x) { return x.row == row; });
        if (t == touched_.end()) {
            Touched fresh;
            fresh.row = row;
            fresh.netBefore = items.asFloat(kPairs[kNetSale].salesColumn);
            for (std::size_t n = 0; n < kNetColumns.size(); ++n) {
                const int index = items.fieldIndex(kNetColumns[n]);
                fresh.kinds[n] = items.numberKind(index);
                if (!items.value(index).isNull())
                    fresh.texts[n] = items.asString(index);
            }
            t = touched_.insert(touched_.end(), std::move(fresh));
        }
        for (std::size_t n = 0; n < kNetColumns.size(); ++n) {
            if (std::string_view(kNetColumns[n]) == column)
                t->texts[n] = items.heldText(items.fieldIndex(column), newValue);
        }
    }

    // The server computes the amount as the item query does, from the values as the row holds
    // them, each with its column's kind: DECIMAL stays exact, a FLOAT or DOUBLE is a double.
    double netAfter(const Touched& t) {
        std::string sql = "SELECT ";
        db::Query eval(connection_, "ZQuery1");
        std::vector<Variant> values;
        for (std::size_t n = 0; n < kNetColumns.size(); ++n) {
            if (!t.texts[n])
                return 0;  // a null amount counts as 0
            const std::string& text = *t.texts[n];
            const std::string name = ":v" + std::to_string(n);
            sql += n == 0 ? "" : n == 3 ? " - " : n == 2 ? " + " : " * ";
            switch (t.kinds[n]) {
                case db::Query::NumberKind::Whole: {
                    std::int64_t whole = 0;
                    std::from_chars(text.data(), text.data() + text.size(), whole);
                    values.emplace_back(whole);
                    sql += name;
                    break;
                }
                case db::Query::NumberKind::Exact:
                    values.emplace_back(text);
                    sql += "CAST(" + name + " AS DECIMAL(65,30))";
                    break;
                case db::Query::NumberKind::Approximate: {
                    double number = 0;
                    std::from_chars(text.data(), text.data() + text.size(), number);
                    values.emplace_back(number);
                    sql += name;
                    break;
                }
                case db::Query::NumberKind::Text:
                    values.emplace_back(text);
                    sql += name;
                    break;
            }
        }
        eval.setSQL(sql);
        for (std::size_t n = 0; n < values.size(); ++n)
            eval.setParam("v" + std::to_string(n), values[n]);
        eval.open();
        return eval.value(0).isNull() ? 0 : eval.asFloat(0);
    }

    std::size_t rowNumber() const { return rowNumber_; }

    // Whether the change was made (or, in a dry run, would be).
    bool apply(int k, Currency difference) {
        db::Query& items = items_;
        const char* column = kPairs[k].itemColumn;
        const Variant current = items.value(column);
        // A null current value has no sum: the conversion raises and stops the pass.
        const Currency newValue = toCurrency(mixedSum(current, Variant(difference)));
        if (!newValue.isPositive())
            return false;
        if (k == kDiscounts || k == kIncreases)
            noteTouched(column, newValue);

        planStore({reportText(items.value("idItem")), reportText(items.value("idMovimentacao")),
                   column, toCurrency(current), newValue});
        pending_[k] = false;
        return true;
    }

    // The store of a change to the walk's current row, made ready and kept in the plan; the row
    // then holds the new value for what the walk reads of it next, as once it is stored.
    void planStore(ItemCorrection change) {
        db::Query& items = items_;
        PlannedStore p{std::move(change), {}, {}, {}, {}};
        p.oldText = exactText(items, p.change.column);
        for (const char* c : kItemColumns) p.row.emplace_back(c, items.value(c));
        // In editing the row shows the value the server will hold, in the column's own scale.
        items.edit();
        items.setCurrency(p.change.column, p.change.newValue);
        p.newText = exactText(items, p.change.column);
        p.update = items.stageStore();
        stores_.push_back(std::move(p));
    }

  private:
    db::Query& items_;
    db::Connection& connection_;
    const WalkTotals& totals_;
    std::array<bool, kPairCount> pending_{};  // kGrossSale never is
    std::array<int, kPairCount> qualifies_{};
    std::vector<Touched> touched_;
    std::size_t rowNumber_ = 0;  // of the walk's current row
    std::vector<PlannedStore> stores_;
};

}  // namespace

std::vector<PlannedStore> walkCorrections(db::Query& items, db::Connection& connection,
                                          const WalkTotals& totals) {
    return Walk(items, connection, totals).run();
}

}  // namespace conferez::correction
