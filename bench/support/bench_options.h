#pragma once

// The options every benchmark program takes, beside its own: ./scripts/bench hands what follows "--" to each
// program it runs, so `./scripts/bench -- --runs 5` must mean the same to all of them.
//
//   --runs N   how many times each figure is measured (at least 1); without it, each figure keeps the count
//              its program gives it
//
// Header-only; each benchmark program includes it and reads its command line through Options.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace PBench {

class Options
{
public:
    explicit Options(const QString &description)
    {
        m_parser.setApplicationDescription(description);
        m_parser.addHelpOption();
        m_parser.addOption(m_runs);
    }

    // The program's own options are added here before process().
    QCommandLineParser &parser() { return m_parser; }
    const QCommandLineParser &parser() const { return m_parser; }

    // Reads the command line; an unknown option, --help or a bad value ends the program with its message.
    void process(const QCoreApplication &application)
    {
        m_parser.process(application);
        if (m_parser.isSet(m_runs)) {
            bool number = false;
            const int runs = m_parser.value(m_runs).toInt(&number);
            if (!number || runs < 1) {
                std::fprintf(stderr, "%s: --runs takes a whole number of at least 1, not \"%s\"\n",
                             qPrintable(QCoreApplication::applicationName()), qPrintable(m_parser.value(m_runs)));
                std::exit(1);
            }
            m_runCount = runs;
        }
    }

    // How many times a figure is measured: --runs when it was given, else `figureDefault`.
    int runs(int figureDefault) const { return m_runCount.value_or(figureDefault); }
    bool runsGiven() const { return m_runCount.has_value(); }

private:
    QCommandLineParser m_parser;
    const QCommandLineOption m_runs{QStringLiteral("runs"), QStringLiteral("How many times each figure is measured."),
                                    QStringLiteral("N")};
    std::optional<int> m_runCount;
};

} // namespace PBench
