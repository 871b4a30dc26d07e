// The window as it starts, its port on the controls, its boxes, an error box, and the question of
// Desfazer for a day of a batch.

#include <algorithm>
#include <tuple>
#include <utility>

#include "arithmetic/Currency.h"
#include "database/Connection.h"
#include "form/Grids.h"
#include "passes/Colour.h"
#include "scenarios/Steps.h"

namespace conferez::scenarios {
namespace {

using enum form::Role;

const char* nameOf(form::Role role) {
    return form::kControls[form::indexOf(role)].objectName;
}

bool contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

inline constexpr const char* kMakersModes = "Daruma: Arredondamento; Bematech: Truncamento";

// The edits, the figures, the date and the switches as the form table and the connection's
// initial settings give them; nothing connects.
void startsAsTheFormSays(Stage& s) {
    WindowDriver& w = s.window;
    const std::pair<form::Role, const char*> edits[] = {{HostName, "localhost"},
                                                        {User, "root"},
                                                        {Password, "pw"},
                                                        {Database, "quorel_s"},
                                                        {Serial, ""}};
    for (const auto& [role, text] : edits) s.check.equal(w.text(role), text, nameOf(role));
    s.check.equal(pairTexts(w, PrinterTotal), Texts(kPairCount, ""), "the printer's totals");
    s.check.equal(pairTexts(w, SalesTotal), Texts(kPairCount, ""), "the sales totals");
    s.check.equal(pairTexts(w, Difference), Texts(kPairCount, form::kInitialDifference),
                  "the differences");
    const FormInputs in = w.form().inputs();
    s.check.equal(in.date, CalendarDate{2017, 1, 13}, "the date");
    s.check.equal(in.iatMode, IatMode::Rounding, "the IAT mode");
    s.check.that(w.checked(Rounding) && !w.checked(Truncation), "Arredondamento is checked");
    s.check.that(!in.missingCoupons && !w.checked(MissingCoupons), "Cupons Faltando is clear");
    // The group's hint shows over its items too.
    for (form::Role role : {IatGroup, Rounding, Truncation})
        s.check.equal(w.hint(role), kMakersModes, nameOf(role));
    // "Parar" waits, hidden, for a long step, and says what it stops; so does the progress line.
    s.check.that(!w.shown(Parar) && !w.shown(Progress), "Parar and the progress line are hidden");
    s.check.equal(w.hint(Parar), "Para antes do próximo dia (Esc); os dias já feitos ficam");
    // Detalhes waits for a verification, Desfazer for a correction of the day; the about line is
    // greyed, it takes no input.
    for (form::Role role : {Filtrar, Corrigir, Mes}) s.check.that(w.enabled(role), nameOf(role));
    for (form::Role role : {Detalhes, Desfazer, About})
        s.check.that(!w.enabled(role), std::string(nameOf(role)) + " is greyed");
    // No port: the option files' counts, else the client's default, 3306.
    const db::Connection& connection = w.form().database().connection;
    s.check.equal(connection.hostName(), "localhost", "the connection's host");
    s.check.equal(connection.port(), 0u, "the connection's port");
    s.check.equal(connection.database(), "quorel_s", "the connection's database");
    s.check.equal(connection.user(), "root", "the connection's user");
    s.check.equal(w.form().state().cooInicial(), 0, "cooInicial");
    s.check.equal(w.form().state().cooFinal(), 0, "cooFinal");
    // Without a configured default password the password starts empty.
    s.check.equal(s.open("")->text(Password), "", "the password without a default one");
}

// What the controller reads of the controls and what it shows on them.
void thePortReadsAndWritesTheControls(Stage& s) {
    WindowDriver& w = s.window;
    form::FormWindow& port = w.form();
    w.type(Serial, "BE0123 'x'");
    w.type(Database, "movimento_ção");
    w.pickDate({2016, 12, 31});
    w.click(Truncation);
    w.click(MissingCoupons);
    const FormInputs in = port.inputs();
    s.check.equal(in.serial, "BE0123 'x'", "the serial number");
    s.check.equal(in.connection.database, "movimento_ção", "the database");
    s.check.equal(in.connection.hostName, "localhost", "the host");
    s.check.equal(in.connection.user, "root", "the user");
    s.check.equal(in.connection.password, "pw", "the password");
    s.check.equal(in.date, CalendarDate{2016, 12, 31}, "the date");
    s.check.equal(in.iatMode, IatMode::Truncation, "the IAT mode");
    s.check.that(!w.checked(Rounding), "Arredondamento is cleared");
    s.check.that(in.missingCoupons, "Cupons Faltando");
    port.setIatMode(IatMode::Rounding);
    s.check.equal(port.inputs().iatMode, IatMode::Rounding, "the IAT mode set");
    s.check.that(w.checked(Rounding), "Arredondamento is checked");

    port.enableButtons(true, false);
    s.check.that(w.enabled(Detalhes) && !w.enabled(Desfazer), "Detalhes alone enabled");
    port.enableButtons(false, true);
    s.check.that(!w.enabled(Detalhes) && w.enabled(Desfazer), "Desfazer alone enabled");

    port.showFigure(kGrossSale, Figure::SalesTotal, Currency::fromCount(12345000));
    s.check.equal(w.text(SalesTotal, kGrossSale), "1234,5", "a sales total");
    port.showFigure(kNetSale, Figure::PrinterTotal, Currency::fromCount(-100));
    s.check.equal(w.text(PrinterTotal, kNetSale), "-0,01", "a printer's total");
    port.showOtherMode(kDiscounts, "Truncamento: 0,01");
    s.check.equal(w.hint(Difference, kDiscounts), "Truncamento: 0,01", "the other mode's hint");
    const std::pair<Colour, const char*> colours[] = {
        {Colour::Yellow, "#ffff00"}, {Colour::Green, "#008000"}, {Colour::Red, "#ff0000"}};
    for (const auto& [colour, shown] : colours) {
        port.showColour(kCancellations, colour);
        s.check.equal(w.textColour(SalesTotal, kCancellations), shown, "a sales total's colour");
    }
    s.check.equal(w.textColour(PrinterTotal, kGrossSale), "#000000",
                  "a printer's total is never coloured");
}

// The mode the form took for a day, and why, beside the IAT option: its caption, and its hint,
// which keeps the makers' modes.
void theIatOptionSaysWhy(Stage& s, const IatChoiceShown& c) {
    s.window.form().setIatMode(c.mode);
    s.window.form().showIatChoice({c.mode, c.source});
    s.check.equal(s.window.text(IatGroup), c.caption, "the caption");
    s.check.equal(s.window.hint(IatGroup), std::string(c.hint) + " " + kMakersModes, "the hint");
    s.check.that(s.window.checked(c.mode == IatMode::Truncation ? Truncation : Rounding),
                 "the mode's item is checked");
}

// Shown exactly as the pass wrote it, titled with the program's name: no full stop rule for
// messages.
void aMessageGoesToAnInformationBox(Stage& s) {
    s.window.form().showMessage("CCF :11 Está faltando.");
    s.window.form().showMessage("Dados Ok");
    s.check.requireEqual(s.window.boxes.size(), 2u, "the boxes");
    s.check.equal(s.window.boxes[0].kind, "information", "the box's kind");
    s.check.equal(s.window.boxes[0].title, "conferez", "the box's title");
    s.check.equal(boxLines(s.window),
                  Texts{"information CCF :11 Está faltando.", "information Dados Ok"});
}

// The click's step ends, the error box shows the message with its full stop, the wait cursor is
// gone by then, and the window stays usable: the next click runs again.
void anErrorIsShownAndTheWindowStaysUsable(Stage& s, form::Role button) {
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        s.window.click(button);
        s.check.requireEqual(s.window.boxes.size(), attempt, "the boxes");
        const Box& box = s.window.boxes.back();
        s.check.equal(box.kind, "error", "the box's kind");
        s.check.equal(box.title, "conferez", "the box's title");
        s.check.that(box.text.rfind("SQL Error: ", 0) == 0 && box.text.back() == '.', box.text);
        s.check.that(!box.waitCursor, "no wait cursor over the box");
    }
    s.check.that(s.window.isOpen(), "the window stays");
    s.check.that(!s.window.waitCursor(), "no wait cursor after the click");
}

// A day of a batch: the heading says whose runs are listed, and the operator chooses the day
// shown alone, the whole batch, or nothing.
void desfazerOfADayOfABatch(Stage& s, const char* button, form::UndoAnswer answer) {
    form::UndoQuestion question;
    question.heading = form::batchRunsHeading(3);
    question.question = "Desfazer o lote 3?";
    question.offersTheDay = true;
    Texts labels, captions, named;
    s.window.onDialog = [&](OpenDialog& dialog) {
        labels = dialog.labels();
        captions = dialog.buttons();
        named = {dialog.text("btnDesfazerDia"), dialog.text("btnConfirmar")};
        if (button)
            dialog.click(button);
    };
    s.check.equal(s.window.form().confirmUndo(question), answer, "the answer");
    s.check.that(!labels.empty() && labels[0] == question.heading, "the heading over the runs");
    s.check.equal(named, Texts{"Desfazer só este dia", "Desfazer o lote"}, "the buttons");
    for (const char* caption : {"Desfazer só este dia", "Desfazer o lote", "Cancelar"})
        s.check.that(contains(captions, caption), caption);
}

}  // namespace

void addFormScenarios(std::vector<Scenario>& table) {
    table.push_back({"TheWindowStartsAsTheFormSays", Setting::NewWindow, startsAsTheFormSays});
    table.push_back(
        {"ThePortReadsAndWritesTheControls", Setting::NewWindow, thePortReadsAndWritesTheControls});
    for (const IatChoiceShown& c : kIatChoicesShown)
        table.push_back({std::string("TheIatOptionSaysWhy") + c.name, Setting::NewWindow,
                         [c](Stage& s) { theIatOptionSaysWhy(s, c); }});
    table.push_back(
        {"AMessageGoesToAnInformationBox", Setting::NewWindow, aMessageGoesToAnInformationBox});
    for (const auto& [name, role] :
         {std::pair{"AnErrorOfFiltrar", Filtrar}, std::pair{"AnErrorOfCorrigir", Corrigir}}) {
        const form::Role button = role;
        table.push_back({name, Setting::NoServer,
                         [button](Stage& s) { anErrorIsShownAndTheWindowStaysUsable(s, button); }});
    }
    const std::tuple<const char*, const char*, form::UndoAnswer> answers[] = {
        {"DesfazerOfADayOfABatchTheDay", "btnDesfazerDia", form::UndoAnswer::TheDayOnly},
        {"DesfazerOfADayOfABatchTheBatch", "btnConfirmar", form::UndoAnswer::Undo},
        {"DesfazerOfADayOfABatchNeither", nullptr, form::UndoAnswer::Cancel}};
    for (const auto& row : answers)
        table.push_back({std::get<0>(row), Setting::NewWindow, [row](Stage& s) {
                             desfazerOfADayOfABatch(s, std::get<1>(row), std::get<2>(row));
                         }});
}

}  // namespace conferez::scenarios
