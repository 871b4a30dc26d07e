/*
 * Tests the Qt window twice over: by running the scenarios it shares with the other window, and by
 * checks of its own on layout, captions, focus, fonts, dialogs and the wait cursor. A new driver
 * is made before each test and each data row, and the window pointer borrowed from it is good only
 * until the cleanup that follows; shared scenarios get further drivers from a factory. Several
 * data rows use a widget's object name as their tag, and the test looks the widget up by that tag,
 * so renaming one means renaming the other. Journal and cache paths go into the environment before
 * the first window exists. Checks that need the test server, particular screens or a Windows build
 * skip themselves when these are not there.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDateEdit>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "QtWindowDriver.h"
#include "form/Progress.h"
#include "reports/MonthPage.h"
#include "scenarios/Scenarios.h"
#include "support/LargeMonth.h"
#include "support/TestServer.h"
#include "window/Dialogs.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"

using conferez::Currency;
using conferez::Figure;
using conferez::IatMode;
using conferez::MainWindow;
using conferez::form::Role;
using conferez::test::QtWindowDriver;
namespace scenarios = conferez::scenarios;

namespace {

// Whether the application shows an override cursor, and which.
QString overrideCursorShape() {
    // Qt keeps override cursors on a stack and hands back the top one, or null when the stack is
    // empty. "none" therefore means that every cursor pushed has been popped again, which is what
    // the wait cursor test relies on.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return QStringLiteral("none");
    return cursor->shape() == Qt::WaitCursor ? QStringLiteral("wait") : QStringLiteral("other");
}

// A control of the window by its role in the form table.
template <class Widget>
Widget* controlOf(QWidget& window, conferez::form::Role role) {
    // The role is turned into a row of kControls and the widget is then looked up by that row's
    // object name. The result is null when no child has both that name and the class Widget, so a
    // caller that dereferences it must ask for the right class.
    const char* name = conferez::form::kControls[conferez::form::indexOf(role)].objectName;
    return window.findChild<Widget*>(QString::fromLatin1(name));
}

QPushButton* buttonOf(QWidget& window, conferez::form::Role role) {
    return controlOf<QPushButton>(window, role);
}

// Measured beside kWideSerial in serialNumbersShowWhole(), both in the edit and in the printers'
// list.
inline const QString kDemoSerial = QStringLiteral("BE091210100011223344");

// The Qt window of a shared scenario.
std::unique_ptr<scenarios::WindowDriver> qtWindow(const std::string& defaultPassword) {
    // Handed to scenarios::run() as a factory. The caller owns the driver it gets, and the driver
    // owns its MainWindow, so this window is separate from the one init() makes.
    return std::make_unique<QtWindowDriver>(defaultPassword);
}

// Reports what a row of the shared scenarios found wrong, every failure with its place; whether
// it found nothing.
bool passed(const std::vector<scenarios::Failure>& failures) {
    // An empty list is the only success; nothing is recorded with Qt Test in that case.
    if (failures.empty())
        return true;
    // One failure can be recorded at one place only, so all of them are joined into a single
    // message, each on a line of its own as file:line: message, and the whole is pinned to the
    // place of the first.
    QString all;
    for (const scenarios::Failure& f : failures)
        all += QStringLiteral("\n%1:%2: %3")
                   .arg(QString::fromStdString(f.file))
                   .arg(f.line)
                   .arg(QString::fromStdString(f.message));
    // qFail() records the failure but does not leave the caller's test function. The false
    // returned after it is what tells the caller to stop.
    QTest::qFail(qPrintable(all), failures[0].file.c_str(), failures[0].line);
    return false;
}

// Looks a scenario up by name. The reference points into the table windowScenarios() hands out, so
// it holds only while that table lives. An unknown name ends the whole program through qFatal(),
// which is why no return follows the loop.
const scenarios::Scenario& sharedRow(const std::string& name) {
    for (const scenarios::Scenario& s : scenarios::windowScenarios()) {
        if (s.name == name)
            return s;
    }
    qFatal("no shared scenario %s", name.c_str());
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot named x_data() is no test: it fills the rows x() then runs on. initTestCase(), init() and
// cleanup() are called by the framework at their fixed moments, so their names must stay as they
// are.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The C locale keeps formatted text the same on every machine. A failed check in this
        // function stops all the tests, so without a temporary folder none of them starts.
        QLocale::setDefault(QLocale::c());
        // Never the user's correction journal, whatever a test forgets to set.
        QVERIFY(journalDir.isValid());
        // Set here, before init() makes the first window, so that any window of the run finds the
        // variable in place.
        qputenv("CONFEREZ_JOURNAL", journalDir.filePath("default.sqlite3").toLocal8Bit());
        // Nor the user's cache folder for the month pages.
        qputenv("XDG_CACHE_HOME", journalDir.filePath("cache").toLocal8Bit());
    }
    // Runs before each test function and, for a test with data, before each of its rows, so no
    // test sees what another one typed or showed.
    void init() {
        driver = std::make_unique<QtWindowDriver>("pw");
        form = &driver->window();
    }
    // Runs after a failed test as well. The borrowed pointer is dropped before the driver that
    // owns the window is destroyed.
    void cleanup() {
        form = nullptr;
        driver.reset();
    }

    void sharedScenarios_data();
    void sharedScenarios();
    void controls_data();
    void controls();
    void labelledEditsShowTheirCaptionAbove_data();
    void labelledEditsShowTheirCaptionAbove();
    void initialValues();
    void amountsAreRightAligned();
    void differenceLabelsKeepTheirRightEdge_data();
    void differenceLabelsKeepTheirRightEdge();
    void windowIsFixedAtTheTopLeftCorner();
    void tabOrderStartsOnFiltrar();
    void typedDatesLandInTheDate_data();
    void typedDatesLandInTheDate();
    void serialNumbersShowWhole();
    void progressLinesFitTheirLine();
    void theMonthsMarksAreInEveryFaceOfTheWindow();
    void dialogsFitTheScreen_data();
    void dialogsFitTheScreen();
    void passwordNeverShowsItsCharacters();
    void colourAndFocusOfThePort();
    void theIatCaptionFitsItsGroup_data();
    void theIatCaptionFitsItsGroup();
    void errorBoxText_data();
    void errorBoxText();
    void startUpDoesNotConnect();
    void waitCursorFromTheClickToTheFirstBox_data();
    void waitCursorFromTheClickToTheFirstBox();
    void renderToPng();
    void bothWindowsShowTheSameDemoDay();

  private:
    // Unlike controlOf(), this does not return null: a missing name or a wrong class ends the
    // program with both in the message, so the tests use the result without checking it.
    template <class T>
    T* find(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return w;
    }
    void fillWithSampleFigures();

    // Owns the window under test. Replaced by each init() and destroyed by each cleanup().
    std::unique_ptr<QtWindowDriver> driver;
    // Borrowed from driver; null outside the span from init() to cleanup().
    MainWindow* form = nullptr;
    // Lives as long as the test object, so it outlasts the windows made by init(); the folder is
    // removed when the object is destroyed.
    QTemporaryDir journalDir;
};

// Every scenario both windows share, on this window (tests/scenarios).
void WindowTest::sharedScenarios_data() {
    // The row carries an index into the shared table and not the scenario itself, since a column's
    // type must be known to Qt's meta-type system and an int already is.
    QTest::addColumn<int>("row");
    const auto& table = scenarios::windowScenarios();
    for (std::size_t r = 0; r < table.size(); ++r) QTest::newRow(table[r].name.c_str()) << int(r);
}

void WindowTest::sharedScenarios() {
    QFETCH(int, row);
    // The result of passed() can be dropped here because nothing follows it: any failure is
    // already recorded. at() throws on an index outside the table.
    passed(scenarios::run(scenarios::windowScenarios().at(std::size_t(row)), qtWindow));
}

// The tag of each row is the object name controls() looks up. Positions are in the window's client
// area, whichever parent the widget has.
void WindowTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");  // in the client area

    auto row = [](const char* name, const char* kind, const QString& caption, QRect geometry) {
        QTest::newRow(name) << QString::fromLatin1(kind) << caption << geometry;
    };
    // The caption column is compared for buttons, check boxes and group boxes only. For the edits,
    // the label and the panel it stays empty and is not looked at.
    row("Panel2", "QFrame", {}, {0, 0, 644, 51});
    row("edtHostNameDestino", "QLineEdit", {}, {3, 21, 156, 24});
    row("edtUsuarioDestino", "QLineEdit", {}, {163, 21, 106, 24});
    row("edtSenhaDestino", "QLineEdit", {}, {275, 21, 159, 24});
    row("edtDBDestino", "QLineEdit", {}, {437, 21, 196, 24});
    row("DateTimePicker1", "QDateEdit", {}, {5, 73, 86, 24});
    row("edtNumero", "QLineEdit", {}, {97, 72, 156, 24});
    row("rgIAT", "QGroupBox", "IAT", {259, 57, 248, 40});
    row("CheckBox1", "QCheckBox", "Cupons Faltando", {513, 54, 121, 17});
    row("Button1", "QPushButton", "Filtrar", {513, 72, 121, 25});
    row("edtVBECF", "QLineEdit", {}, {5, 122, 121, 24});
    row("edtCanECF", "QLineEdit", {}, {132, 122, 121, 24});
    row("edtDescECF", "QLineEdit", {}, {259, 122, 121, 24});
    row("edtAcresECF", "QLineEdit", {}, {386, 122, 121, 24});
    row("edtLiquidoECF", "QLineEdit", {}, {513, 122, 121, 24});
    row("edtVB", "QLineEdit", {}, {5, 177, 121, 24});
    row("edtCan", "QLineEdit", {}, {132, 177, 121, 24});
    row("edtDesc", "QLineEdit", {}, {259, 177, 121, 24});
    row("edtAcres", "QLineEdit", {}, {386, 177, 121, 24});
    row("edtLiquido", "QLineEdit", {}, {513, 177, 121, 24});
    row("Button2", "QPushButton", "Corrigir", {513, 239, 120, 25});
    row("btnDetalhes", "QPushButton", "Detalhes", {5, 272, 121, 25});
    row("btnDesfazer", "QPushButton", "Desfazer", {132, 272, 121, 25});
    row("btnMes", "QPushButton", QStringLiteral("Mês"), {259, 272, 121, 25});
    row("lblProgresso", "QLabel", {}, {386, 276, 186, 17});
    row("btnParar", "QPushButton", "Parar", {578, 272, 56, 25});
}

void WindowTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QWidget* w = find<QWidget>(QTest::currentDataTag());
    // inherits() also accepts a subclass, so a control may be of a class derived from the one
    // named in the row. The message shows the class actually found.
    QVERIFY2(w->inherits(kind.toLatin1()), w->metaObject()->className());
    // A widget's own geometry is relative to its parent. Mapping its origin to the window puts the
    // controls inside Panel2 and those outside it in the same coordinates.
    const QRect inClientArea(w->mapTo(form, QPoint(0, 0)), w->size());
    QCOMPARE(inClientArea, geometry);
    // QAbstractButton covers both the push buttons and the check box, so one cast serves their
    // captions.
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(button->text(), caption);
    if (auto* group = qobject_cast<QGroupBox*>(w))
        QCOMPARE(group->title(), caption);
    // The connection edits live in the panel docked at the top.
    if (QTest::currentDataTag() == QByteArray("edtHostNameDestino") ||
        QTest::currentDataTag() == QByteArray("edtDBDestino"))
        QCOMPARE(w->parentWidget(), find<QFrame>("Panel2"));
}

// The tags are the edits' object names; the test derives each label's name from them.
void WindowTest::labelledEditsShowTheirCaptionAbove_data() {
    QTest::addColumn<QString>("caption");
    for (auto [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"edtHostNameDestino", "Host Name"},
             {"edtUsuarioDestino", "Usuário"},
             {"edtSenhaDestino", "Senha"},
             {"edtDBDestino", "Data Base"},
             {"edtVBECF", "VB ECF"},
             {"edtCanECF", "Cancelamentos ECF"},
             {"edtDescECF", "Descontos ECF"},
             {"edtAcresECF", "Acréscimos ECF"},
             {"edtLiquidoECF", "Líquido ECF"},
             {"edtVB", "VB"},
             {"edtCan", "Cancelamentos"},
             {"edtDesc", "Descontos"},
             {"edtAcres", "Acréscimos"},
             {"edtLiquido", "Líquido"}})
        QTest::newRow(name) << QString::fromUtf8(caption);
}

void WindowTest::labelledEditsShowTheirCaptionAbove() {
    QFETCH(QString, caption);
    auto* edit = find<QLineEdit>(QTest::currentDataTag());
    // The label goes by the edit's name with "Label" added: edtVB has edtVBLabel. A label that
    // breaks this naming ends the run in find().
    auto* label = find<QLabel>((QByteArray(QTest::currentDataTag()) + "Label").constData());
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->buddy(), edit);
    QCOMPARE(label->parentWidget(), edit->parentWidget());
    // Both have the same parent, checked just above, so their coordinates compare directly. An
    // edit at y 21 must have its label start at 5 and be 16 high, ending right where the edit
    // begins, with the same left edge and width.
    QCOMPARE(label->geometry(), QRect(edit->x(), edit->y() - 16, edit->width(), 16));
    // The caption fits its column: nothing is cut.
    QVERIFY2(label->fontMetrics().horizontalAdvance(caption) <= label->width(),
             qPrintable(QString::number(label->fontMetrics().horizontalAdvance(caption))));
}

// What the window starts with beyond the scenario both windows share: the amounts take typing,
// the picker's format, the IAT group's two items side by side, and the serial number's list.
void WindowTest::initialValues() {
    // All ten amounts, the printer's five and the sales' five, must be editable, though a pass
    // also writes into them.
    for (const char* name : {"edtVBECF", "edtCanECF", "edtDescECF", "edtAcresECF", "edtLiquidoECF",
                             "edtVB", "edtCan", "edtDesc", "edtAcres", "edtLiquido"})
        QVERIFY2(!find<QLineEdit>(name)->isReadOnly(), name);

    // The date is a fixed one, not the current day, so the expected text does not depend on when
    // the test runs.
    auto* picker = controlOf<QDateEdit>(*form, Role::Date);
    QCOMPARE(picker->date(), QDate(2017, 1, 13));
    QCOMPARE(picker->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(picker->displayedSections(),
             QDateTimeEdit::DaySection | QDateTimeEdit::MonthSection | QDateTimeEdit::YearSection);
    QCOMPARE(picker->text(), QStringLiteral("13/01/2017"));

    auto* iat = find<QGroupBox>("rgIAT");
    // The buttons come in the order the group holds them. The captions pin that order, and the
    // coordinates below then show that it reads from left to right on one line.
    const auto items = iat->findChildren<QRadioButton*>();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QStringLiteral("Arredondamento"));
    QCOMPARE(items[1]->text(), QStringLiteral("Truncamento"));
    QVERIFY(items[0]->y() == items[1]->y() && items[0]->x() < items[1]->x());  // two columns
    // The serial number's arrow opens the printers' list, twelve at a time.
    auto* printers = find<QLineEdit>("edtNumero")->findChild<QAction*>("actImpressoras");
    QVERIFY(printers);
    QCOMPARE(printers->toolTip(),
             QStringLiteral("Impressoras do banco, a reduzida mais recentemente primeiro"));
    QCOMPARE(find<QLineEdit>("edtNumero")->completer()->maxVisibleItems(), 12);
}

void WindowTest::amountsAreRightAligned() {
    for (const char* name : {"edtVBECF", "edtCanECF", "edtDescECF", "edtAcresECF", "edtLiquidoECF",
                             "edtVB", "edtCan", "edtDesc", "edtAcres", "edtLiquido"}) {
        // Only the horizontal flag is tested, so the vertical alignment may be anything. The
        // amount's label must share its side, or the caption would stand away from the figures
        // below it.
        QVERIFY2(find<QLineEdit>(name)->alignment() & Qt::AlignRight, name);
        QVERIFY2(
            find<QLabel>((QByteArray(name) + "Label").constData())->alignment() & Qt::AlignRight,
            name);
    }
    for (const char* name : {"edtNumero", "edtHostNameDestino", "edtDBDestino"})
        QVERIFY2(find<QLineEdit>(name)->alignment() & Qt::AlignLeft, name);
}

// Each row gives the label's designed rectangle and the right edge of the amount edit above it,
// taken as x + width: edtVB starts at 5 and is 121 wide, which gives 126, and lVB ends there too,
// at 101 + 25.
void WindowTest::differenceLabelsKeepTheirRightEdge_data() {
    QTest::addColumn<int>("pair");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<int>("amountEditRightEdge");
    QTest::newRow("lVB") << int(conferez::kGrossSale) << QRect(101, 201, 25, 16) << 126;
    QTest::newRow("lCanc") << int(conferez::kCancellations) << QRect(228, 201, 25, 16) << 253;
    QTest::newRow("lDesc") << int(conferez::kDiscounts) << QRect(355, 201, 25, 16) << 380;
    QTest::newRow("lAcres") << int(conferez::kIncreases) << QRect(482, 201, 25, 16) << 507;
    QTest::newRow("lLiquido") << int(conferez::kNetSale) << QRect(611, 201, 25, 16) << 634;
}

void WindowTest::differenceLabelsKeepTheirRightEdge() {
    QFETCH(int, pair);
    QFETCH(QRect, designed);
    QFETCH(int, amountEditRightEdge);
    auto* label = find<QLabel>(QTest::currentDataTag());
    // The text must be right aligned as well: with a fixed right edge alone, a short caption in a
    // label wider than its text would still stand at the left.
    QVERIFY(label->alignment() & Qt::AlignRight);
    // A label is as wide as its text and never narrower than designed, so its right edge is the
    // designed one whatever the text: the differences line up under their amounts.
    // The first caption is the window's own, before any pass; the others a pass shows.
    const std::pair<QString, Currency> captions[] = {
        {QStringLiteral("0,00"), {}},
        {QStringLiteral("0"), Currency()},
        {QStringLiteral("-1234567,8901"), Currency::fromCount(-12345678901)}};
    // The order matters: "0,00" must be read before the first showFigure() replaces it. Currency
    // counts ten-thousandths, so -12345678901 shows as -1234567,8901, the widest of the three and
    // the one that makes the label grow.
    for (const auto& [caption, amount] : captions) {
        if (caption != QStringLiteral("0,00"))
            form->showFigure(conferez::PairIndex(pair), Figure::Difference, amount);
        QCOMPARE(label->text(), caption);
        // Growth has to go to the left: x falls by as much as the width rises, and their sum
        // stays. For lVB it is 126 with each caption.
        QCOMPARE(label->x() + label->width(), designed.x() + designed.width());
        QCOMPARE(label->y(), designed.y());
        QCOMPARE(label->height(), designed.height());
        QVERIFY(label->width() >= 25);
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(caption));
    }
    // QRect::right() is x + width - 1, so lVB gives 125 against a limit of 128. The two pixels are
    // there for lLiquido, designed to end at 636 under an edit that ends at 634: 635 against 636.
    QVERIFY(designed.right() <= amountEditRightEdge + 2);
}

void WindowTest::windowIsFixedAtTheTopLeftCorner() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Verificação de Movimentação ECF"));
    // The version stays out of the title, on the about line at the bottom left.
    QCOMPARE(find<QLabel>("lVersao")->text(), QStringLiteral("conferez " CONFEREZ_VERSION));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::Window);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what hold the window at 644 by 305; the resize and the
    // maximizing below show that neither gets past them.
    QCOMPARE(form->minimumSize(), QSize(644, 305));
    QCOMPARE(form->maximumSize(), QSize(644, 305));
    QCOMPARE(form->pos(), QPoint(0, 0));

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->size(), QSize(644, 305));
    form->resize(900, 500);
    QCOMPARE(form->size(), QSize(644, 305));
    form->showMaximized();
    // Gives the window system time to deliver a late resize, so that the size is not read before
    // maximizing could have changed it.
    QTest::qWait(50);
    QCOMPARE(form->size(), QSize(644, 305));

    // QFontInfo describes the font actually matched, not the one asked for. Where that is Tahoma
    // its size must be 13 pixels; with any other family the check passes whatever the size, as the
    // sizes of a substitute are not fixed here.
    const QFontInfo font(form->font());
    QVERIFY2(font.pixelSize() == 13 || font.family() != QStringLiteral("Tahoma"),
             qPrintable(font.family()));
}

void WindowTest::tabOrderStartsOnFiltrar() {
    form->show();
    // Keyboard focus belongs to the active window, so without this focusWidget() may be null and
    // the key events would have nowhere to go.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));

    auto focusedName = [] {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            return QString();
        // The focus sits on one of the two radio buttons, so the group's name is reported in its
        // place and the list below needs a single entry, rgIAT, whichever button is chosen.
        if (qobject_cast<QRadioButton*>(w))  // a radio group takes the focus on its item
            w = w->parentWidget();
        return w->objectName();
    };
    // The walk starts on Button1, so the expected list begins with the control after it and closes
    // the circle by ending on it.
    QCOMPARE(focusedName(), QStringLiteral("Button1"));
    // The date stands in the list once, so a single Tab has to leave it, where a plain QDateEdit
    // would first step through day, month and year. A control added to the window or enabled at
    // start needs its entry here.
    const QStringList expected = {"DateTimePicker1",
                                  "edtNumero",
                                  "edtVB",
                                  "edtCan",
                                  "edtDesc",
                                  "edtAcres",
                                  "edtLiquido",
                                  "edtVBECF",
                                  "edtCanECF",
                                  "edtDescECF",
                                  "edtAcresECF",
                                  "edtLiquidoECF",
                                  "edtHostNameDestino",
                                  "edtUsuarioDestino",
                                  "edtSenhaDestino",
                                  "edtDBDestino",
                                  "rgIAT",
                                  "Button2",
                                  "CheckBox1",
                                  "btnMes",  // Detalhes and Desfazer wait, disabled
                                  "Button1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        // The key goes to whichever widget has the focus at that moment, as with a real keyboard,
        // so each step starts from where the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedName();
    }
    QCOMPARE(visited, expected);
}

void WindowTest::typedDatesLandInTheDate_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QDate>("date");
    // The cases come from a table in the shared scenarios; only the date is converted, into a
    // QDate that the picker's value can be compared with.
    for (const scenarios::TypedDate& c : scenarios::kTypedDates)
        QTest::newRow(c.name) << QString::fromUtf8(c.keys) << c.pasted
                              << QDate(c.date.year, c.date.month, c.date.day);
}

// Tab from Filtrar to the date, then a date typed key by key, each key going where the focus is,
// or pasted whole: it lands in the date, the focus stays on it, and the serial number keeps what
// was typed there.
void WindowTest::typedDatesLandInTheDate() {
    QFETCH(QString, keys);
    QFETCH(bool, pasted);
    QFETCH(QDate, date);
    form->show();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto* serial = find<QLineEdit>("edtNumero");
    auto* picker = find<QDateEdit>("DateTimePicker1");
    // The serial edit comes right after the date in the tab order. If a typed key moved the focus
    // on, the next ones would land here, and the comparison at the end would show it.
    serial->setText(QStringLiteral("BE0001"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), picker);
    // A paste brings the whole text at once through the platform's own paste shortcut, so it takes
    // a different way into the picker than single keys do.
    if (pasted) {
        QGuiApplication::clipboard()->setText(keys);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    } else {
        // The focus widget is asked for anew at each key, so a jump of the focus would not go
        // unseen. toLatin1() gives 0 for a character outside Latin-1, so rows that are typed must
        // keep to that set.
        for (const QChar key : keys) QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    }
    QCOMPARE(picker->date(), date);
    QCOMPARE(QApplication::focusWidget(), picker);
    QCOMPARE(serial->text(), QStringLiteral("BE0001"));
}

// The serial number edit shows a whole serial beside its list's arrow (with the cursor at its
// end, the first character is still in sight), and the list shows each printer's whole.
void WindowTest::serialNumbersShowWhole() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto* serial = find<QLineEdit>("edtNumero");
    for (const QString& number : {QString::fromLatin1(conferez::form::kWideSerial), kDemoSerial}) {
        serial->setText(number);
        // With the cursor at the end, an edit too narrow for its text scrolls to the left to keep
        // the cursor in sight.
        serial->setCursorPosition(int(number.size()));
        form->grab();  // laid out and drawn as shown
        // Asks which character lies three pixels from the left edge. Position 0 means the text has
        // not scrolled; any later position means its beginning is out of sight.
        QVERIFY2(serial->cursorPositionAt(QPoint(3, serial->height() / 2)) == 0,
                 qPrintable(number + " scrolls in its edit"));
    }
    // More printers than the list shows at once: it scrolls, its bar beside the serial numbers.
    std::vector<std::string> printers{kDemoSerial.toStdString(), conferez::form::kWideSerial};
    // Fills the list up to kPrinterListRows + 1 entries, one more than it shows at once. Counting
    // from 10 gives each made-up serial two final digits, 20 characters in all, as long as the
    // demo's.
    for (int n = 10; printers.size() <= std::size_t(conferez::form::kPrinterListRows); ++n)
        printers.push_back("DR0512BR0000000543" + std::to_string(n));
    form->showPrinters(printers);
    auto* completer = serial->completer();
    // Emptied first, because a completer narrows its list by the text it is given, and a serial
    // left in the edit could hide the other rows.
    serial->clear();
    serial->findChild<QAction*>("actImpressoras")->trigger();
    QAbstractItemView* list = completer->popup();
    QVERIFY(list->isVisible());
    const QFontMetrics metrics(list->font());
    // An item's text stands inside its focus frame's margins.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // Goes through the rows of the popup's own model, those scrolled out of view included, so a
    // wide serial far down counts too.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QString text = index.data().toString();
        // The viewport's width leaves out the scroll bar, so this is the room an item really has
        // once the bar is there.
        QVERIFY2(list->viewport()->width() - margins >= metrics.horizontalAdvance(text),
                 qPrintable(QStringLiteral("%1 is cut in the list: %2 of %3 px")
                                .arg(text)
                                .arg(metrics.horizontalAdvance(text))
                                .arg(list->viewport()->width() - margins)));
    }
    // The popup is a window of its own and would otherwise still be open when the test ends.
    list->hide();
}

// Every progress line a step shows, at its widest, fits the line: its count and total in sight.
void WindowTest::progressLinesFitTheirLine() {
    auto* line = find<QLabel>("lblProgresso");
    // Measured in the label's own font and against its real width, 186 pixels by controls_data(),
    // so a change to either is felt here. The lines come from the form's own list of widest texts,
    // which must grow with any new progress line.
    const QFontMetrics metrics(line->font());
    for (const std::string& text : conferez::form::widestProgressLines()) {
        const QString shown = QString::fromStdString(text);
        QVERIFY2(metrics.horizontalAdvance(shown) <= line->width(),
                 qPrintable(QStringLiteral("%1: %2 of %3 px")
                                .arg(shown)
                                .arg(metrics.horizontalAdvance(shown))
                                .arg(line->width())));
    }
}

// The month view's marks are in the face itself of every face the window may take (a face
// without one shows an empty box, or another face's glyph).
void WindowTest::theMonthsMarksAreInEveryFaceOfTheWindow() {
    using conferez::reports::DayStatus;
    // Counts the faces really examined, since those not installed are passed over.
    int checked = 0;
    for (const QString& face : conferez::windowFaces()) {
        // For a face that is not installed Qt would quietly take another one, and the check would
        // then speak about the wrong font.
        if (!QFontDatabase::families().contains(face, Qt::CaseInsensitive))
            continue;
        QFont font(face);
        font.setPixelSize(13);
        // A raw font is one physical face with no fallback to others. Ordinary text drawing
        // borrows a missing glyph from another font, which would hide the gap this test looks for.
        const QRawFont raw = QRawFont::fromFont(font);
        for (DayStatus status :
             {DayStatus::Agrees, DayStatus::Differs, DayStatus::MissingReduction}) {
            const QString mark = QString::fromUtf8(conferez::reports::dayStatusLook(status).symbol);
            // The mark is taken apart into whole code points, so that a character beyond the first
            // 65536 is looked up as one and not as two surrogate halves.
            for (const char32_t c : mark.toUcs4())
                QVERIFY2(raw.supportsCharacter(c), qPrintable(face + " lacks " + mark));
        }
        ++checked;
    }
    // With no face installed the loop would have examined nothing and the test would pass without
    // having proved anything.
    QVERIFY2(checked > 0, "no face of the window is installed");
}

// The dialogs, filled as a month of eleven printers fills them.
using DialogMaker = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;
// Makes the function type usable as a column of test data. The macro has to stand outside any
// namespace and before the type is used in addColumn() or QFETCH.
Q_DECLARE_METATYPE(DialogMaker)

void WindowTest::dialogsFitTheScreen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<DialogMaker>("make");
    // The rows carry functions and not dialogs, because the data slot runs before init(), when
    // there is no window yet to be the parent. Each dialog is built only once the test calls its
    // function.
    const std::vector<std::pair<const char*, DialogMaker>> dialogs{
        {"Detalhes",
         [](QWidget* parent) {
             return std::make_unique<conferez::DetailsDialog>(conferez::test::manyCoupons(),
                                                              parent);
         }},
        {"Desfazer",
         [](QWidget* parent) {
             return std::make_unique<conferez::UndoDialog>(conferez::test::aLargeBatch(), parent);
         }},
        {"Mês",
         [](QWidget* parent) {
             return std::make_unique<conferez::MonthDialog>(conferez::test::elevenPrinters(),
                                                            parent);
         }},
        {"Corrigir o mês",
         [](QWidget* parent) {
             return std::make_unique<conferez::MonthCorrectionDialog>(
                 QString::fromStdString(conferez::test::aLongMonthQuestion()),
                 conferez::test::manyMonthCorrections(), parent);
         }},
        {"o resultado do mês",
         [](QWidget* parent) {
             return std::make_unique<conferez::MonthResultDialog>(
                 QString::fromUtf8(conferez::test::kManyDaysSummary),
                 conferez::test::manyDaysCorrected(), parent);
         }},
    };
    // Five dialogs on two screens make ten rows, tagged like "Detalhes on 1024x600", so that a
    // failure names both.
    for (const QSize screen : {QSize(1024, 600), QSize(1366, 768)}) {
        for (const auto& [name, make] : dialogs)
            QTest::newRow(qPrintable(QStringLiteral("%1 on %2x%3")
                                         .arg(QString::fromUtf8(name))
                                         .arg(screen.width())
                                         .arg(screen.height())))
                << screen << make;
    }
}

// On a 1024x600 and a 1366x768 screen, every dialog lies within the screen's available area, its
// buttons and grids inside it: what does not fit scrolls in the grids.
void WindowTest::dialogsFitTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(DialogMaker, make);
    QScreen* on = nullptr;
    // The screen is chosen by its exact size, not by its name or place. Without one of that size
    // the row is skipped and does not count as a failure.
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->size() == screen)
            on = s;
    }
    if (!on)
        QSKIP("the screens of tests/window/screens.json are not there");
    // The parent window is moved to the chosen screen and shown there before the dialog is made,
    // so a dialog that takes its screen from its parent gets the right one.
    form->setScreen(on);
    form->move(on->geometry().topLeft());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The dialog has a parent and an owner here. The unique_ptr destroys it at the end of the
    // test, while the window still lives, and Qt then takes it off the parent's list, so it is not
    // deleted twice.
    const std::unique_ptr<QDialog> dialog = make(form);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The available area leaves out what the desktop keeps for itself, such as a task bar, and
    // frameGeometry() includes the title bar and borders: the dialog must fit with its frame, not
    // just its contents.
    const QRect area = on->availableGeometry();
    QVERIFY2(area.contains(dialog->frameGeometry()),
             qPrintable(QStringLiteral("%1 x %2 at %3, %4 on %5 x %6")
                            .arg(dialog->frameGeometry().width())
                            .arg(dialog->frameGeometry().height())
                            .arg(dialog->frameGeometry().x())
                            .arg(dialog->frameGeometry().y())
                            .arg(area.width())
                            .arg(area.height())));
    // The search goes through all levels of children. Only buttons and grids are held to the
    // dialog's bounds; the widgets a grid scrolls may lie outside its visible part.
    for (QWidget* part : dialog->findChildren<QWidget*>()) {
        if (!qobject_cast<QPushButton*>(part) && !qobject_cast<QTableWidget*>(part))
            continue;
        const QRect place(part->mapTo(dialog.get(), QPoint(0, 0)), part->size());
        QVERIFY2(dialog->rect().contains(place), qPrintable(part->objectName() + " is cut"));
    }
    dialog->hide();
}

void WindowTest::passwordNeverShowsItsCharacters() {
    auto* password = find<QLineEdit>("edtSenhaDestino");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Six characters are typed, so six mask characters must be drawn. The mask is expected to be
    // an asterisk, where Qt otherwise leaves the choice to the style. inputs() must still give the
    // real text, since that is what the connection uses.
    password->setText(QStringLiteral("s3cr3t"));
    QCOMPARE(password->displayText(), QStringLiteral("******"));
    QCOMPARE(form->inputs().connection.password, std::string("s3cr3t"));
}

// What the port does to the Qt widgets beyond the scenario both windows share: a sales total's
// colour holds while the window is inactive, and focusDate() gives the picker the focus.
void WindowTest::colourAndFocusOfThePort() {
    // A Qt palette keeps separate colours for active and inactive windows, so both are read. The
    // green expected is the dark one, 0, 128, 0, and not Qt::green, whose middle value is 255.
    form->showColour(conferez::kCancellations, conferez::Colour::Green);
    QCOMPARE(find<QLineEdit>("edtCan")->palette().color(QPalette::Active, QPalette::Text),
             QColor(0, 128, 0));
    QCOMPARE(find<QLineEdit>("edtCan")->palette().color(QPalette::Inactive, QPalette::Text),
             QColor(0, 128, 0));

    form->show();
    // focusDate() can only be seen to work in an active window; in any other, focusWidget() would
    // not report the picker.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->focusDate();
    QCOMPARE(QApplication::focusWidget(), controlOf<QDateEdit>(*form, Role::Date));
}

void WindowTest::theIatCaptionFitsItsGroup_data() {
    QTest::addColumn<int>("choice");  // a row of kIatChoicesShown
    // Carries the row's index, and takes the tag from the same table, so a new choice in
    // kIatChoicesShown is tested without a change here.
    for (std::size_t c = 0; c < std::size(scenarios::kIatChoicesShown); ++c)
        QTest::newRow(scenarios::kIatChoicesShown[c].name) << int(c);
}

// Why the IAT option shows its mode, in its caption: the caption fits the group's frame.
void WindowTest::theIatCaptionFitsItsGroup() {
    QFETCH(int, choice);
    const scenarios::IatChoiceShown& c = scenarios::kIatChoicesShown[choice];
    // The mode is set on the buttons first and the choice then shown with its source; the title
    // compared below depends on the second call.
    form->setIatMode(c.mode);
    form->showIatChoice({c.mode, c.source});
    auto* iat = find<QGroupBox>("rgIAT");
    QCOMPARE(iat->title(), QString::fromUtf8(c.caption));
    // The 12 pixels are room for the frame beside the title. With the group 248 wide, a title may
    // take up to 236.
    QVERIFY2(iat->fontMetrics().horizontalAdvance(iat->title()) + 12 <= iat->width(),
             qPrintable(QString::number(iat->fontMetrics().horizontalAdvance(iat->title()))));
}

void WindowTest::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    auto row = [](const char* tag, const QString& message, const QString& shown) {
        QTest::newRow(tag) << message << shown;
    };
    // The rows share one rule: a full stop is added when the last character sorts after "." by its
    // code. "/" comes right after it and gets one, "-" comes right before it and does not; letters
    // and digits do, while a space, quote, comma, parenthesis or carriage return does not. A
    // message already ending in "." and an empty one stay unchanged.
    row("letter", "SQL Error: Access denied", "SQL Error: Access denied.");
    row("already a full stop", "Falhou.", "Falhou.");
    row("empty", "", "");
    row("blank", "Falhou ", "Falhou ");
    row("comma", "Falhou,", "Falhou,");
    row("hyphen", "Falhou-", "Falhou-");
    row("slash sorts after the stop", "a/b/", "a/b/.");
    row("digit", "Field 'x' not found 2", "Field 'x' not found 2.");
    row("quote sorts before the stop", "Field 'cancelamentos'", "Field 'cancelamentos'");
    row("closing parenthesis", "Can't connect (111)", "Can't connect (111)");
    row("accented letter", QStringLiteral("Movimentação"), QStringLiteral("Movimentação."));
    row("line break", "TCalculo.Truncamento: \r", "TCalculo.Truncamento: \r");
}

void WindowTest::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(conferez::errorBoxText(message), shown);
}

void WindowTest::startUpDoesNotConnect() {
    // Settings that reach no server: creating and showing the window must not care.
    QtWindowDriver window("whatever");
    // Set before the window is shown, so an attempt to connect at any point of the start would
    // meet a port where nothing answers.
    window.form().database().connection.setPort(conferez::test::closedLoopbackPort());
    window.type(Role::HostName, "127.0.0.1");
    window.show();
    // Two signs of an attempt are ruled out: an open connection, and an error box, which is what
    // Filtrar gives on such a port in the wait cursor test.
    QVERIFY(!window.form().database().connection.isOpen());
    QVERIFY(window.boxes.empty());
}

void WindowTest::waitCursorFromTheClickToTheFirstBox_data() {
    QTest::addColumn<int>("button");           // its role in the form table
    QTest::addColumn<bool>("reachable");       // the demo database, or a port nothing answers on
    QTest::addColumn<bool>("missingCoupons");  // the demo's missing coupon gives a first message
    QTest::addColumn<QStringList>("boxKinds");
    // Roles travel as plain integers, which a data column can hold as they are, and are turned
    // back into Role at the click.
    const int filtrar = int(Role::Filtrar), corrigir = int(Role::Corrigir);
    QTest::newRow("Filtrar without a box") << filtrar << true << false << QStringList{};
    QTest::newRow("Filtrar with messages")
        << filtrar << true << true << QStringList{"information", "information"};
    QTest::newRow("Filtrar with an error") << filtrar << false << false << QStringList{"error"};
    QTest::newRow("Corrigir with an error") << corrigir << false << false << QStringList{"error"};
}

// The wait cursor shows while the pass writes its figures, is gone when any box opens, and
// never outlives the click.
void WindowTest::waitCursorFromTheClickToTheFirstBox() {
    QFETCH(int, button);
    QFETCH(bool, reachable);
    QFETCH(bool, missingCoupons);
    QFETCH(QStringList, boxKinds);
    // Declared outside the branch so that the demo database outlives the click and the checks, and
    // optional so that the rows without a server never create one.
    std::optional<conferez::test::TestDatabase> demo;
    if (reachable) {
        if (!qEnvironmentVariableIsSet("CONFEREZ_TEST_SOCKET"))
            QSKIP("needs the test server (scripts/test.sh starts it)");
        demo.emplace();
        scenarios::openTheDemo(*driver, *demo);
        controlOf<QCheckBox>(*form, Role::MissingCoupons)->setChecked(missingCoupons);
    } else {
        form->database().connection.setPort(conferez::test::closedLoopbackPort());
        find<QLineEdit>("edtHostNameDestino")->setText("127.0.0.1");
    }
    // The cursor at each figure the pass writes, with the number of boxes open before it.
    QStringList cursorsWhileWriting;
    // Connected after the set-up, so only what the click causes is recorded. The signal arrives
    // while the pass is still running, which lets the lambda see the cursor of that very moment.
    // One figure, the gross sale of the printer, stands for them all.
    connect(find<QLineEdit>("edtVBECF"), &QLineEdit::textChanged, form, [&] {
        cursorsWhileWriting << QStringLiteral("%1 after %2 boxes")
                                   .arg(overrideCursorShape())
                                   .arg(driver->boxes.size());
    });
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The starting point: a cursor left over from an earlier test would make the later checks
    // meaningless.
    QCOMPARE(overrideCursorShape(), QStringLiteral("none"));

    // The boxes are read straight after this call, so it counts on the step being over when
    // mouseClick() returns, every box already answered by the driver.
    QTest::mouseClick(buttonOf(*form, Role(button)), Qt::LeftButton);
    QStringList kinds;
    for (const auto& box : driver->boxes) {
        kinds << QString::fromStdString(box.kind);
        QCOMPARE(box.title, std::string("conferez"));
        // The driver noted for each box whether the wait cursor showed as it opened; by now the
        // moment itself has passed.
        QVERIFY(!box.waitCursor);
    }
    QCOMPARE(kinds, boxKinds);
    // Without a box there must be exactly one write, made under the wait cursor. An empty list
    // would mean that the pass wrote nothing, which the loop below could not tell.
    if (reachable && boxKinds.isEmpty())
        QCOMPARE(cursorsWhileWriting, QStringList{"wait after 0 boxes"});
    // Each entry reads like "wait after 0 boxes", and its first word is the cursor. Writes before
    // the first box must have the wait cursor, and any write after a box must have none, since the
    // cursor does not come back.
    for (const QString& seen : cursorsWhileWriting) {
        if (seen.endsWith(QStringLiteral(" after 0 boxes")))
            QCOMPARE(seen.section(' ', 0, 0), QStringLiteral("wait"));
        else
            QCOMPARE(seen.section(' ', 0, 0), QStringLiteral("none"));
    }
    QCOMPARE(overrideCursorShape(), QStringLiteral("none"));  // the stack is empty again
}

// Shows a full day through the same calls a pass uses, without a database. The numbers agree with
// each other, so the picture looks like a real result.
void WindowTest::fillWithSampleFigures() {
    find<QLineEdit>("edtNumero")->setText(QStringLiteral("BE091210100011223344"));
    using enum Figure;
    // Counts are ten-thousandths: 12345600 is 1234,56. Net is gross less cancellations and
    // discounts plus increases, 12345600 - 123400 - 55000 + 0 = 12167200. A difference is the
    // printer's total less the sales total: for cancellations 123400 - 123000 = 400, for the net
    // sale 12167200 - 12167500 = -300.
    const std::tuple<Figure, conferez::PairIndex, std::int64_t> figures[] = {
        {PrinterTotal, conferez::kGrossSale, 12345600},
        {PrinterTotal, conferez::kCancellations, 123400},
        {PrinterTotal, conferez::kDiscounts, 55000},
        {PrinterTotal, conferez::kIncreases, 0},
        {PrinterTotal, conferez::kNetSale, 12167200},
        {SalesTotal, conferez::kGrossSale, 12345600},
        {SalesTotal, conferez::kCancellations, 123000},
        {SalesTotal, conferez::kDiscounts, 55100},
        {SalesTotal, conferez::kIncreases, 0},
        {SalesTotal, conferez::kNetSale, 12167500},
        {Difference, conferez::kGrossSale, 0},
        {Difference, conferez::kCancellations, 400},
        {Difference, conferez::kDiscounts, -100},
        {Difference, conferez::kIncreases, 0},
        {Difference, conferez::kNetSale, -300}};
    for (const auto& [figure, pair, count] : figures)
        form->showFigure(pair, figure, Currency::fromCount(count));
    using enum conferez::Colour;
    // Indexed by the pair's number in the loop below, so it needs an entry for each of the
    // kPairCount pairs.
    const conferez::Colour colours[] = {Green, Red, Yellow, Green, Yellow};
    for (int k = 0; k < conferez::kPairCount; ++k)
        form->showColour(conferez::PairIndex(k), colours[k]);
}

void WindowTest::renderToPng() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QString dir = QStringLiteral(CONFEREZ_BUILD_DIR);
    const QImage initial = form->grab().toImage();
    // grab() gives a picture in device pixels. Dividing by the ratio brings it back to the
    // window's own units: at a ratio of 2 the picture is 1288 by 610 and the result is still 644
    // by 305.
    QCOMPARE(initial.size() / initial.devicePixelRatio(), QSize(644, 305));
    QVERIFY(initial.save(dir + "/conferez-window.png"));

    fillWithSampleFigures();
    // No pixels are compared: the two pictures are written to the build folder for people to look
    // at, and only a failure to save them fails the test.
    QVERIFY(form->grab().save(dir + "/conferez-window-figures.png"));
}

// The demo day in both windows: ticked "Cupons Faltando", Filtrar, then Corrigir, the shared
// scenario of it run on each. The Windows window runs it under Wine in its own test program (the
// Windows build's), on a database of its own; both must write the same texts, colours, hints and
// boxes.
void WindowTest::bothWindowsShowTheSameDemoDay() {
    QTemporaryDir folder;
    // Blank lines are dropped, so a final line break makes no difference. A file that cannot be
    // opened gives one telling line in place of an empty list, and the comparison then shows what
    // happened.
    const auto shown = [](const QString& file) {
        QFile written(file);
        return written.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList{QStringLiteral("(not written)")};
    };
    const QString qtFile = folder.filePath("qt.txt");
    // The variable is set for the one scenario run and removed right after it, so that later
    // scenarios in this process do not write over the file.
    qputenv("CONFEREZ_WINDOW_SNAPSHOT", qtFile.toLocal8Bit());
    const bool ran = passed(scenarios::run(sharedRow(scenarios::kDemoDayRow), qtWindow));
    qunsetenv("CONFEREZ_WINDOW_SNAPSHOT");
    if (!ran)
        return;

    // Looked up only after the Qt half has run, so that half is still tested on a machine without
    // the Windows build, and the skip concerns the comparison alone.
    const QString windowsTests = qEnvironmentVariable("CONFEREZ_WINDOWS_WINDOW_TESTS");
    if (windowsTests.isEmpty())
        QSKIP("no Windows build to compare with (CONFEREZ_WINDOWS=0)");
    QProcess windows;
    // A copy of this process's environment with one variable added: the other program needs the
    // rest of it, and this process keeps its own unchanged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CONFEREZ_WINDOW_SNAPSHOT", folder.filePath("windows.txt"));
    windows.setProcessEnvironment(environment);
    // The other program's output goes straight to this one's, so its own failure messages can be
    // read in the log of this run.
    windows.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString wine = qEnvironmentVariable("CONFEREZ_WINE", "/usr/lib/wine/wine64");
    // The filter picks the one parameterized test whose parameter name is the demo day's row; the
    // leading star stands for whatever name that group of tests was instantiated under.
    windows.start(wine, {windowsTests, QStringLiteral("--gtest_filter=*/WindowScenarios.run/") +
                                           QString::fromLatin1(scenarios::kDemoDayRow)});
    // Waits up to five minutes. The call also gives false when the program could not be started,
    // so a wrong path to Wine fails here and not at the comparison.
    QVERIFY(windows.waitForFinished(300000));
    QCOMPARE(windows.exitCode(), 0);
    // Compared line by line as lists, so a failure points at the first line that differs.
    QCOMPARE(shown(folder.filePath("windows.txt")), shown(qtFile));
}

// Supplies main() with an application object that widgets need. The generated moc code is included
// below because the Q_OBJECT class is defined in this source file and not in a header; it must
// come after the class.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
