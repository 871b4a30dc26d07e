// `report --stores`: every store of a chain, each on its own server, several at once; each store
// is written as soon as every store before it in the file is done.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/ReportOutput.h"
#include "passes/ChainReport.h"
#include "platform/System.h"

namespace conferez::cli {

namespace {

// Set by Ctrl+C while a chain is read.
std::atomic<bool> interruptRequested{false};

extern "C" void onInterrupt(int) {
    interruptRequested = true;
}

// Ctrl+C stops the chain's run cleanly for as long as the object lives.
class InterruptHandler {
  public:
    InterruptHandler() {
        interruptRequested = false;
        previous_ = std::signal(SIGINT, onInterrupt);
    }
    ~InterruptHandler() { std::signal(SIGINT, previous_); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

  private:
    void (*previous_)(int) = SIG_DFL;
};

// What standard error says at the end of a chain's run besides the output (each failed store has
// had its line as it was done): what was read, why the run is not whole, and how many stores need
// a look and why.
void chainEpilogue(const Options& options, const ChainCounts& counts) {
    const std::size_t read = counts.stores - counts.failed;
    std::cerr << (read == 1 ? "Lida " : "Lidas ") << read << " de " << counts.stores
              << (counts.stores == 1 ? " loja: " : " lojas: ")
              << countsText(counts.lines, daysOf(options)) << ".\n";
    if (counts.interrupted)
        std::cerr << "Relatório interrompido (Ctrl+C): a saída está incompleta.\n";
    if (counts.failed > 0)
        std::cerr << counts.failed
                  << (counts.failed == 1 ? " loja não pôde ser lida.\n"
                                         : " lojas não puderam ser lidas.\n");
    if (counts.withDifferences > 0)
        std::cerr << counts.withDifferences
                  << (counts.withDifferences == 1 ? " loja com diferença.\n"
                                                  : " lojas com diferença.\n");
    if (counts.silentOnly > 0)
        std::cerr << counts.silentOnly
                  << (counts.silentOnly == 1 ? " loja sem redução Z recente.\n"
                                             : " lojas sem redução Z recente.\n");
}

// A store's events as the renderers take them, each printer judged in its IAT mode: the stores
// file's for that printer, else the store's own, else the rule of every command (--iat when given,
// else the one kept for it, else rounding). What the file says is said for the run, as --iat is,
// and wins over a mode learnt.
StoreLines storeLines(const Options& options, const StoreOrigin& origin,
                      const std::function<std::optional<IatMode>(const std::string&)>& kept,
                      StoreReport&& report) {
    reports::ReportLines lines([&](const std::string& serial) {
        if (const std::optional<IatMode> mode = origin.iatOf(serial))
            return IatChoice{*mode, IatSource::StoresFile};
        return chooseIatMode(options.iatGiven ? std::optional(options.iatMode) : std::nullopt,
                             kept(serial));
    });
    for (const StoreEvent& event : report.events) {
        if (const auto* r = std::get_if<ReportedReduction>(&event))
            lines.addReduction(*r);
        else if (const auto* gap = std::get_if<MissingReductions>(&event))
            lines.addGap(*gap);
        else
            lines.addSilent(std::get<SilentPrinter>(event));
    }
    if (!report.error)
        lines.end();
    return {report.store, std::move(lines.lines()), report.error, report.interrupted};
}

// The run's writer: the output (the terminal or --output), the renderer, the counts so far and
// the progress line.
class ChainOutput {
  public:
    // `file`: --output, opened before any store was contacted; none for standard output.
    ChainOutput(const Options& options, const std::vector<StoreOrigin>& stores, OutputFile* file)
        : options_(options),
          stores_(stores),
          renderer_(reportRenderer(options, true)),
          file_(file) {
        put(renderer_->head(stores.size()));
    }

    void store(StoreReport&& report) {
        const StoreOrigin& origin =
            *std::find_if(stores_.begin(), stores_.end(),
                          [&](const StoreOrigin& s) { return s.name == report.store; });
        const StoreLines store = storeLines(options_, origin, kept_, std::move(report));
        counts_.add(store);
        progress("");
        // The log of a scheduled run names each store that failed and why, as it fails.
        if (store.error && !store.interrupted)
            std::cerr << failedStoreText(store) << '\n' << std::flush;
        put(renderer_->store(store));
    }

    void progress(const std::string& text) {
        if (showProgress_)
            progress_.show(text);
    }

    // The end of the output; raises OutputError when the file could not be written.
    void end() {
        progress("");
        put(renderer_->end(counts_));
        if (file_)
            file_->close();
    }

    const ChainCounts& counts() const { return counts_; }

  private:
    void put(const std::string& text) {
        (file_ ? file_->stream() : std::cout) << text << std::flush;
    }

    const Options& options_;
    const std::vector<StoreOrigin>& stores_;
    // Each printer's mode kept by this user, read once for the run.
    const std::function<std::optional<IatMode>(const std::string&)> kept_ = keptIatModes();
    std::unique_ptr<ReportRenderer> renderer_;
    OutputFile* file_;
    ChainCounts counts_;
    const bool showProgress_ = platform::standardErrorIsTerminal();
    ProgressLine progress_;
};

}  // namespace

int executeStores(const Options& options) {
    std::vector<StoreOrigin> stores;
    try {
        stores = readStoresFile(options.storesFile, options.stores);
    } catch (...) {
        return fail(currentErrorText());
    }
    const ChainRequest request{
        .storesFile = options.storesFile,
        .stores = stores,
        .serial = options.serial,
        .from = *options.from,
        .to = *options.to,
        .silentBefore = silentBefore(options),
        .jobs =
            options.jobs.value_or(static_cast<unsigned>(std::min<std::size_t>(stores.size(), 8))),
        .connectTimeout = options.connectTimeout,
        .readTimeout = options.readTimeout,
    };
    // Before any store is contacted: a report that cannot be kept is not read.
    std::optional<OutputFile> file;
    if (!openReportOutput(options, file))
        return kError;
    std::optional<ChainOutput> made;
    try {
        made.emplace(options, stores, file ? &*file : nullptr);
    } catch (const OutputError& e) {
        return fail(e.what());
    }
    ChainOutput& output = *made;
    const InterruptHandler interrupt;
    try {
        runChainReport(
            request, [&](StoreReport&& report) { output.store(std::move(report)); },
            [&](const ChainProgress& p) {
                output.progress("[lojas " + std::to_string(p.storesDone) + "/" +
                                std::to_string(p.stores) + ", " + std::to_string(p.printersDone) +
                                " impressoras]");
            },
            interruptRequested);
    } catch (...) {
        const std::string error = currentErrorText();
        try {
            output.end();
        } catch (const OutputError& e) {
            fail(e.what());
        }
        fail(error);
        return reportStatus(output.counts().withProblems > 0, true);
    }
    const ChainCounts& counts = output.counts();
    try {
        output.end();
    } catch (const OutputError& e) {
        fail(e.what());
        return reportStatus(counts.withProblems > 0, true);
    }
    chainEpilogue(options, counts);
    return reportStatus(counts.withProblems > 0, counts.interrupted || counts.failed > 0);
}

}  // namespace conferez::cli
