#include "passes/CorrectionWalk.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "arithmetic/Variant.h"
#include "passes/ItemAmounts.h"
#include "passes/Statements.h"
#include "passes/UnitPriceSearch.h"

namespace conferez::correction {
namespace {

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

// A number's text, every digit kept, never in exponent form: a decimal's own text, a double's
// shortest text that reads back to the same double.
std::string fixedText(std::string text) {
    if (text.find_first_of("eE") != std::string::npos) {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        char buf[400];
        const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        text.assign(buf, end.ptr);
    }
    return text;
}

// A column's value as the server holds it (fixedText).
std::string exactText(const db::Query& rows, const std::string& column) {
    return fixedText(rows.asString(column));
}

// An item amount as a sales total takes it: brought to two decimals on its own under the IAT
// mode. None where that operation fails on it.
std::optional<Currency> itemAmount(double amount, IatMode iatMode) {
    try {
        Currency total;
        addItemAmount(total, amount, iatMode);
        return total;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The columns an item's amounts are made of (qtde * valUn + valAcrecimo - valDesconto), in
// that order, and where each stands in the amount.
enum AmountColumn { kQtde, kValUn, kValAcrecimo, kValDesconto, kAmountColumns };
constexpr std::array<const char*, kAmountColumns> kAmountColumnNames{"qtde", "valUn", "valAcrecimo",
                                                                     "valDesconto"};

// A row's amount columns as it holds them: each value's text (none: null) and how the server
// computes with its column.
struct AmountValues {
    std::array<std::optional<std::string>, kAmountColumns> texts;
    std::array<db::Query::NumberKind, kAmountColumns> kinds{};
};

// One amount of a row for the server to compute, as the item query does: the gross
// (qtde * valUn + valAcrecimo), the net (less valDesconto), the discount or the increase.
enum class Amount { Gross, Net, Discount, Increase };

// The amount of a row that each corrected pair counts (kPairs order).
constexpr std::array<Amount, kPairCount> kAmountOf{Amount::Gross, Amount::Gross, Amount::Discount,
                                                   Amount::Increase, Amount::Net};

// Builds a statement that has the server compute amounts of a row from the values as the row
// holds them, each with its column's kind: DECIMAL stays exact, a FLOAT or DOUBLE is a double.
// `name` is the statement's in its errors.
class AmountStatement {
  public:
    explicit AmountStatement(const char* name) : name_(name) {}

    // The amount's expression with the row's values, `column` given `text` in place of the row's
    // own value where given (a text as the column would hold it); false where a value it needs is
    // null.
    bool add(const AmountValues& row, Amount amount, int column = -1,
             const std::optional<std::string>& text = std::nullopt) {
        std::string term;
        const auto valueOf = [&](int n) -> const std::optional<std::string>& {
            return n == column && text ? text : row.texts[n];
        };
        if (amount == Amount::Discount || amount == Amount::Increase) {
            const int n = amount == Amount::Discount ? kValDesconto : kValAcrecimo;
            if (!valueOf(n))
                return false;
            term = value(*valueOf(n), row.kinds[n]);
        } else {
            const int last = amount == Amount::Net ? kValDesconto : kValAcrecimo;
            for (int n = 0; n <= last; ++n) {
                if (!valueOf(n))
                    return false;
                term += n == kQtde ? "" : n == kValUn ? " * " : n == kValAcrecimo ? " + " : " - ";
                term += value(*valueOf(n), row.kinds[n]);
            }
        }
        sql_ += (terms_++ == 0 ? "SELECT " : ", ") + term;
        return true;
    }

    // The amounts, in the order they were added.
    std::vector<double> run(db::Connection& connection) {
        std::vector<double> amounts;
        if (terms_ == 0)
            return amounts;
        db::Query eval(connection, name_);
        eval.setSQL(sql_);
        for (std::size_t n = 0; n < values_.size(); ++n)
            eval.setParam("v" + std::to_string(n), values_[n]);
        eval.open();
        for (int n = 0; n < terms_; ++n)
            amounts.push_back(eval.value(n).isNull() ? 0 : eval.asFloat(n));
        return amounts;
    }

  private:
    std::string value(const std::string& text, db::Query::NumberKind kind) {
        const std::string name = ":v" + std::to_string(values_.size());
        switch (kind) {
            case db::Query::NumberKind::Whole: {
                std::int64_t whole = 0;
                std::from_chars(text.data(), text.data() + text.size(), whole);
                values_.emplace_back(whole);
                return name;
            }
            case db::Query::NumberKind::Exact:
                values_.emplace_back(text);
                return "CAST(" + name + " AS DECIMAL(65,30))";
            case db::Query::NumberKind::Approximate: {
                double number = 0;
                std::from_chars(text.data(), text.data() + text.size(), number);
                values_.emplace_back(number);
                return name;
            }
            case db::Query::NumberKind::Text:
                break;
        }
        values_.emplace_back(text);
        return name;
    }

    const char* name_;
    std::string sql_;
    int terms_ = 0;
    std::vector<Variant> values_;
};

class Walk {
  public:
    Walk(db::Query& items, db::Connection& connection, const WalkTotals& totals,
         const Candidates& candidates)
        : items_(items), connection_(connection), totals_(totals), candidates_(candidates) {
        for (PairIndex k : kCorrected) qualifies_[k] = items_.fieldIndex(sql::kCountsIn[k]);
        for (int n = 0; n < kAmountColumns; ++n)
            amountColumns_[n] = items_.fieldIndex(kAmountColumnNames[n]);
    }

    WalkResult run() {
        for (PairIndex k : kCorrected) {
            difference_[k] = totals_.ecf[k] - totals_.sales[k];
            pending_[k] = !difference_[k].isZero();
        }
        walk();
        // The net sale comes last: the discounts and increases just corrected move it, and its
        // difference is what remains once they are in, so that one pass converges; a net sale
        // that agreed before they moved it is brought back.
        netSaleWalk();
        WalkResult result{std::move(stores_), {}, false};
        for (PairIndex k : kCorrected) result.needsMoreRows |= pending_[k] && candidates_.more[k];
        // The gross sale is never corrected; it follows the others, but for what each item's own
        // rounding and the items that count in the gross alone leave.
        if (const Currency gross = grossLeft(); !gross.isZero())
            result.unresolved.push_back({kGrossSale, gross, UnresolvedReason::NotCorrected});
        for (PairIndex k : kCorrected) {
            if (pending_[k])
                result.unresolved.push_back({k, difference_[k], reasonFor(k)});
        }
        return result;
    }

  private:
    // Whether the walk's current row was kept for total `k`: the walk tries a row only for the
    // totals it was kept for, so that it takes each total's rows as a walk over every row would.
    bool keptFor(PairIndex k) const {
        return rowNumber_ < candidates_.pairs.size() && (candidates_.pairs[rowNumber_] >> k & 1u);
    }

    template <typename Pairs>
    bool anyPending(const Pairs& pairs) const {
        for (PairIndex k : pairs) {
            if (pending_[k])
                return true;
        }
        return false;
    }

    // Cancellations, discounts and increases: each difference into its first row that takes it.
    void walk() {
        static constexpr std::array<PairIndex, 3> kFirst{kCancellations, kDiscounts, kIncreases};
        db::Query& items = items_;
        if (!anyPending(kFirst))
            return;
        rowNumber_ = 0;
        for (items.first(); !items.eof(); items.next(), ++rowNumber_) {
            if (belowOne(items.value(amountColumns_[kQtde])))
                continue;
            for (PairIndex k : kFirst) {
                if (!pending_[k] || !keptFor(k) || items.asInteger(qualifies_[k]) != 1)
                    continue;
                qualified_[k] = true;
                apply(k);
            }
            if (!anyPending(kFirst))
                return;
        }
    }

    // The net sale recomputed from the day's rows as the corrections above leave them, with the
    // verification's arithmetic and IAT mode; what still differs from the printer goes into the
    // first row that qualifies, nothing when nothing does.
    void netSaleWalk() {
        difference_[kNetSale] = totals_.ecf[kNetSale] - totals_.sales[kNetSale] -
                                moved(Amount::Net, [](const Touched& t) { return t.sold; });
        pending_[kNetSale] = !difference_[kNetSale].isZero();
        if (!pending_[kNetSale])
            return;
        db::Query& items = items_;
        rowNumber_ = 0;
        for (items.first(); !items.eof(); items.next(), ++rowNumber_) {
            if (belowOne(items.value(amountColumns_[kQtde])) || !keptFor(kNetSale) ||
                items.asInteger(qualifies_[kNetSale]) != 1)
                continue;
            qualified_[kNetSale] = true;
            if (apply(kNetSale))
                return;
        }
    }

    // What the gross sale still differs by once every store is in.
    Currency grossLeft() {
        return totals_.ecf[kGrossSale] - totals_.sales[kGrossSale] -
               moved(Amount::Gross, [](const Touched&) { return true; });
    }

    // How much the walk's changes move a total made of `amount`, over the rows it changed that
    // count in it: each row's amount as the changes leave it, less as read, each brought to two
    // decimals as the verification brings it.
    template <typename Counts>
    Currency moved(Amount amount, Counts counts) {
        AmountStatement after("ZQueryValoresMovidos");
        std::vector<std::optional<std::size_t>> at;
        std::size_t terms = 0;
        for (const Touched& t : touched_) {
            // A null amount counts as 0, as in the item query.
            at.push_back(counts(t) && after.add(t.values, amount) ? std::optional(terms++)
                                                                  : std::nullopt);
        }
        const std::vector<double> amounts = after.run(connection_);
        Currency total;
        for (std::size_t n = 0; n < touched_.size(); ++n) {
            if (!counts(touched_[n]))
                continue;
            const double before =
                amount == Amount::Net ? touched_[n].netBefore : touched_[n].grossBefore;
            total = total + reducedAmount(at[n] ? amounts.at(*at[n]) : 0) - reducedAmount(before);
        }
        return total;
    }

    Currency reducedAmount(double amount) const {
        const std::optional<Currency> reduced = itemAmount(amount, totals_.iatMode);
        // The verification summed this very amount in its mode, so the operation succeeds.
        return reduced ? *reduced : Currency();
    }

    UnresolvedReason reasonFor(PairIndex k) const {
        if (!qualified_[k])
            return UnresolvedReason::NoRow;
        return valueMissed_[k] ? UnresolvedReason::NoExactValue : UnresolvedReason::BelowZero;
    }

    // A row the walk changed: its gross and net amounts as read, whether it counts in the net
    // sale, and its values as the changes leave them.
    struct Touched {
        std::size_t row = 0;
        bool sold = false;
        double grossBefore = 0;
        double netBefore = 0;
        AmountValues values;
    };

    Touched* touchedRow() {
        const auto t = std::find_if(touched_.begin(), touched_.end(),
                                    [&](const Touched& x) { return x.row == rowNumber_; });
        return t == touched_.end() ? nullptr : &*t;
    }

    // The current row's amount columns as the walk's changes so far leave them.
    AmountValues currentValues() {
        if (const Touched* t = touchedRow())
            return t->values;
        const db::Query& items = items_;
        AmountValues v;
        for (int n = 0; n < kAmountColumns; ++n) {
            v.kinds[n] = items.numberKind(amountColumns_[n]);
            if (!items.value(amountColumns_[n]).isNull())
                v.texts[n] = fixedText(items.asString(amountColumns_[n]));
        }
        return v;
    }

    // The current row changed in `column` to `newValue` by the correction of `k`.
    void noteTouched(PairIndex k, int column, Currency newValue) {
        db::Query& items = items_;
        Touched* t = touchedRow();
        if (!t) {
            Touched fresh;
            fresh.row = rowNumber_;
            // Only sold rows take discounts, increases and the net sale; cancelled ones take
            // cancellations.
            fresh.sold = k != kCancellations;
            fresh.grossBefore = items.asFloat(kPairs[kGrossSale].salesColumn);
            fresh.netBefore = items.asFloat(kPairs[kNetSale].salesColumn);
            fresh.values = currentValues();
            t = &touched_.emplace_back(std::move(fresh));
        }
        t->values.texts[column] = items.heldText(amountColumns_[column], newValue);
    }

    // The row's amount as `k` counts it, before the walk's change for `k`: as read, or, for the
    // net sale of a row the discounts or increases changed, as they leave it.
    double amountBefore(PairIndex k) {
        Touched* touched = touchedRow();
        if (k == kNetSale && touched) {
            AmountStatement after("ZQueryLiquidoDoItem");
            return after.add(touched->values, Amount::Net) ? after.run(connection_).at(0) : 0;
        }
        return items_.asFloat(kPairs[k].salesColumn);
    }

    // The correction of `k` into the current row, where a value of its column moves the row's
    // amount, as the verification computes it, by exactly the difference: of the values of the
    // column's scale (three decimals at most, what a coupon carries), the nearest to the value
    // that the difference gives (for a unit price, over the quantity), of two equally near the
    // one nearer the old value. The row is passed over where that value is zero or below, or
    // where no such value exists. Whether the change was made (or, in a dry run, would be).
    bool apply(PairIndex k) {
        db::Query& items = items_;
        const int column = k == kDiscounts ? kValDesconto : k == kIncreases ? kValAcrecimo : kValUn;
        const Variant current = items.value(amountColumns_[column]);
        // A null current value has no sum: the conversion raises and stops the pass.
        const Currency old = toCurrency(mixedSum(current, Variant(Currency())));
        const AmountValues row = currentValues();
        const std::optional<ExactDecimal> value =
            row.texts[column] ? parseExactDecimal(*row.texts[column]) : std::nullopt;
        // An amount moves with its column one for one; a unit price with the quantity.
        const std::optional<ExactDecimal> qtde =
            column != kValUn   ? std::optional(ExactDecimal{1, 0})
            : row.texts[kQtde] ? parseExactDecimal(*row.texts[kQtde])
                               : std::nullopt;
        const std::optional<Currency> before = itemAmount(amountBefore(k), totals_.iatMode);
        if (!value || !qtde || !before) {
            valueMissed_[k] = true;
            return false;
        }
        const int decimals = items.decimals(amountColumns_[column]);
        const int scale =
            decimals < 0 ? kUnitPriceDecimals : std::min(decimals, kUnitPriceDecimals);
        const std::vector<Currency> values =
            unitPriceCandidates(*value, *qtde, difference_[k], scale);

        AmountStatement candidates("ZQueryValoresCandidatos");
        for (Currency v : values)
            candidates.add(row, kAmountOf[k], column, items.heldText(amountColumns_[column], v));
        const std::vector<double> amounts = candidates.run(connection_);
        const Currency target = *before + difference_[k];
        for (std::size_t n = 0; n < values.size(); ++n) {
            if (itemAmount(amounts.at(n), totals_.iatMode) != target)
                continue;
            if (!values[n].isPositive())
                return false;
            noteTouched(k, column, values[n]);
            planStore({reportText(items.value("idItem")), reportText(items.value("idMovimentacao")),
                       kPairs[k].itemColumn, old, values[n]});
            pending_[k] = false;
            return true;
        }
        valueMissed_[k] = true;
        return false;
    }

    // The store of a change to the walk's current row, made ready and kept in the plan; the row
    // then holds the new value for what the walk reads of it next, as once it is stored.
    void planStore(ItemCorrection change) {
        db::Query& items = items_;
        PlannedStore p{std::move(change), {}, {}, {}, {}};
        p.oldText = exactText(items, p.change.column);
        for (const char* c : sql::kItemColumns) p.row.emplace_back(c, items.value(c));
        // In editing the row shows the value the server will hold, in the column's own scale.
        items.edit();
        items.setCurrency(p.change.column, p.change.newValue);
        p.newText = exactText(items, p.change.column);
        p.update = items.stageStore();
        stores_.push_back(std::move(p));
    }

    db::Query& items_;
    db::Connection& connection_;
    const WalkTotals& totals_;
    const Candidates& candidates_;
    std::array<Currency, kPairCount> difference_{};
    std::array<bool, kPairCount> pending_{};      // kGrossSale never is
    std::array<bool, kPairCount> qualified_{};    // a row counting in the total was met
    std::array<bool, kPairCount> valueMissed_{};  // such a row found no value moving it exactly
    std::array<int, kPairCount> qualifies_{};
    std::array<int, kAmountColumns> amountColumns_{};
    std::vector<Touched> touched_;
    std::size_t rowNumber_ = 0;  // of the walk's current row
    std::vector<PlannedStore> stores_;
};

}  // namespace

WalkResult walkCorrections(db::Query& items, db::Connection& connection, const WalkTotals& totals,
                           const Candidates& candidates) {
    return Walk(items, connection, totals, candidates).run();
}

}  // namespace conferez::correction
