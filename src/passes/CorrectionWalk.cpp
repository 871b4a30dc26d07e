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
#include "passes/UnitPriceSearch.h"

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
// (qtde * valUn + valAcrecimo), or the net (less valDesconto).
enum class Amount { Gross, Net };

// Builds a statement that has the server compute amounts of a row from the values as the row
// holds them, each with its column's kind: DECIMAL stays exact, a FLOAT or DOUBLE is a double.
class AmountStatement {
  public:
    // The amount's expression with the row's values, `valUn` in place of the row's own where
    // given (a text as the column would hold it); false where a value it needs is null.
    bool add(const AmountValues& row, Amount amount,
             const std::optional<std::string>& valUn = std::nullopt) {
        std::string term;
        const int last = amount == Amount::Net ? kValDesconto : kValAcrecimo;
        for (int n = 0; n <= last; ++n) {
            const std::optional<std::string>& text = n == kValUn && valUn ? valUn : row.texts[n];
            if (!text)
                return false;
            term += n == kQtde ? "" : n == kValUn ? " * " : n == kValAcrecimo ? " + " : " - ";
            term += value(*text, row.kinds[n]);
        }
        sql_ += (terms_++ == 0 ? "SELECT " : ", ") + term;
        return true;
    }

    // The amounts, in the order they were added.
    std::vector<double> run(db::Connection& connection) {
        std::vector<double> amounts;
        if (terms_ == 0)
            return amounts;
        db::Query eval(connection, "ZQuery1");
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

    std::string sql_;
    int terms_ = 0;
    std::vector<Variant> values_;
};

class Walk {
  public:
    Walk(db::Query& items, db::Connection& connection, const WalkTotals& totals)
        : items_(items), connection_(connection), totals_(totals) {
        for (PairIndex k : kCorrected) qualifies_[k] = items_.fieldIndex(kQualifies[k]);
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
        WalkResult result{std::move(stores_), {}};
        for (PairIndex k : kCorrected) {
            if (pending_[k])
                result.unresolved.push_back({k, difference_[k], reasonFor(k)});
        }
        return result;
    }

  private:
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
            if (belowOne(items.value(amountColumns_[kQtde])))
                continue;
            for (PairIndex k : kFirst) {
                if (!pending_[k] || items.asInteger(qualifies_[k]) != 1)
                    continue;
                qualified_[k] = true;
                if (k == kCancellations)
                    applyUnitPrice(k, Amount::Gross);
                else
                    applyAddition(k);
            }
            if (!anyPending(kFirst))
                return;
        }
    }

    // The net sale recomputed from the day's rows as the corrections above leave them, with the
    // verification's arithmetic and IAT mode; what still differs from the printer goes into the
    // first row that qualifies, nothing when nothing does.
    void netSaleWalk() {
        Currency net = totals_.sales[kNetSale];
        if (!touched_.empty()) {
            // A null amount counts as 0, as in the item query.
            AmountStatement after;
            std::vector<bool> computed;
            for (const Touched& t : touched_) computed.push_back(after.add(t.values, Amount::Net));
            const std::vector<double> amounts = after.run(connection_);
            std::size_t n = 0;
            for (std::size_t t = 0; t < touched_.size(); ++t) {
                const double changed = computed[t] ? amounts.at(n++) : 0;
                net = net - netAmount(touched_[t].netBefore) + netAmount(changed);
            }
        }
        difference_[kNetSale] = totals_.ecf[kNetSale] - net;
        pending_[kNetSale] = !difference_[kNetSale].isZero();
        if (!pending_[kNetSale])
            return;
        db::Query& items = items_;
        rowNumber_ = 0;
        for (items.first(); !items.eof(); items.next(), ++rowNumber_) {
            if (belowOne(items.value(amountColumns_[kQtde])) ||
                items.asInteger(qualifies_[kNetSale]) != 1)
                continue;
            qualified_[kNetSale] = true;
            if (applyUnitPrice(kNetSale, Amount::Net))
                return;
        }
    }

    Currency netAmount(double amount) const {
        const std::optional<Currency> reduced = itemAmount(amount, totals_.iatMode);
        // The verification summed this very amount in its mode, so the operation succeeds.
        return reduced ? *reduced : Currency();
    }

    UnresolvedReason reasonFor(PairIndex k) const {
        if (!qualified_[k])
            return UnresolvedReason::NoRow;
        return priceMissed_[k] ? UnresolvedReason::NoUnitPrice : UnresolvedReason::BelowZero;
    }

    // A row that took the discounts or the increases correction (it counts in the net sale, as
    // both qualify only such rows): its net amount as read, and its values as the corrections
    // leave them.
    struct Touched {
        std::size_t row = 0;
        double netBefore = 0;
        AmountValues values;
    };

    const Touched* touchedRow() const {
        const auto t = std::find_if(touched_.begin(), touched_.end(),
                                    [&](const Touched& x) { return x.row == rowNumber_; });
        return t == touched_.end() ? nullptr : &*t;
    }

    // The current row's amount columns as the walk's changes so far leave them.
    AmountValues currentValues() const {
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

    void noteTouched(int column, Currency newValue) {
        db::Query& items = items_;
        if (!touchedRow()) {
            Touched fresh;
            fresh.row = rowNumber_;
            fresh.netBefore = items.asFloat(kPairs[kNetSale].salesColumn);
            fresh.values = currentValues();
            touched_.push_back(std::move(fresh));
        }
        Touched& t = *std::find_if(touched_.begin(), touched_.end(),
                                   [&](const Touched& x) { return x.row == rowNumber_; });
        t.values.texts[column] = items.heldText(amountColumns_[column], newValue);
    }

    // Discounts and increases: the whole difference added to the column moves the amount by it.
    // Whether the change was made (or, in a dry run, would be).
    bool applyAddition(PairIndex k) {
        db::Query& items = items_;
        const int column = k == kDiscounts ? kValDesconto : kValAcrecimo;
        const Variant current = items.value(amountColumns_[column]);
        // A null current value has no sum: the conversion raises and stops the pass.
        const Currency newValue = toCurrency(mixedSum(current, Variant(difference_[k])));
        if (!newValue.isPositive())
            return false;
        noteTouched(column, newValue);
        store(k, toCurrency(current), newValue);
        return true;
    }

    // Cancellations and net sale: the unit price that moves the row's amount, as the
    // verification computes it, by exactly the difference; the row is passed over where no price
    // of up to three decimals (nor of the column's own scale) above zero does.
    bool applyUnitPrice(PairIndex k, Amount amount) {
        db::Query& items = items_;
        const AmountValues row = currentValues();
        const std::optional<ExactDecimal> qtde =
            row.texts[kQtde] ? parseExactDecimal(*row.texts[kQtde]) : std::nullopt;
        const std::optional<ExactDecimal> valUn =
            row.texts[kValUn] ? parseExactDecimal(*row.texts[kValUn]) : std::nullopt;
        if (!qtde || !valUn) {
            priceMissed_[k] = true;
            return false;
        }
        const int decimals = items.decimals(amountColumns_[kValUn]);
        const int scale =
            decimals < 0 ? kUnitPriceDecimals : std::min(decimals, kUnitPriceDecimals);
        const std::vector<Currency> prices =
            unitPriceCandidates(*valUn, *qtde, difference_[k], scale);
        const Touched* touched = touchedRow();
        const double before = touched ? touchedNet(*touched) : items.asFloat(kPairs[k].salesColumn);
        const std::optional<Currency> reduced = itemAmount(before, totals_.iatMode);
        if (!reduced) {
            priceMissed_[k] = true;
            return false;
        }
        const Currency target = *reduced + difference_[k];

        AmountStatement candidates;
        for (Currency price : prices)
            candidates.add(row, amount, items.heldText(amountColumns_[kValUn], price));
        const std::vector<double> amounts = candidates.run(connection_);
        for (std::size_t n = 0; n < prices.size(); ++n) {
            if (itemAmount(amounts.at(n), totals_.iatMode) != target)
                continue;
            // The price nearest to where the difference puts it: never zero or below.
            if (!prices[n].isPositive())
                return false;
            store(k, toCurrency(items.value(amountColumns_[kValUn])), prices[n]);
            return true;
        }
        priceMissed_[k] = true;
        return false;
    }

    double touchedNet(const Touched& t) {
        AmountStatement after;
        return after.add(t.values, Amount::Net) ? after.run(connection_).at(0) : 0;
    }

    void store(PairIndex k, Currency oldValue, Currency newValue) {
        db::Query& items = items_;
        planStore({reportText(items.value("idItem")), reportText(items.value("idMovimentacao")),
                   kPairs[k].itemColumn, oldValue, newValue});
        pending_[k] = false;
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

    db::Query& items_;
    db::Connection& connection_;
    const WalkTotals& totals_;
    std::array<Currency, kPairCount> difference_{};
    std::array<bool, kPairCount> pending_{};      // kGrossSale never is
    std::array<bool, kPairCount> qualified_{};    // a row counting in the total was met
    std::array<bool, kPairCount> priceMissed_{};  // such a row found no price moving it exactly
    std::array<int, kPairCount> qualifies_{};
    std::array<int, kAmountColumns> amountColumns_{};
    std::vector<Touched> touched_;
    std::size_t rowNumber_ = 0;  // of the walk's current row
    std::vector<PlannedStore> stores_;
};

}  // namespace

WalkResult walkCorrections(db::Query& items, db::Connection& connection, const WalkTotals& totals) {
    return Walk(items, connection, totals).run();
}

}  // namespace conferez::correction
