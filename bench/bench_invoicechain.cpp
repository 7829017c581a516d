// Issuing an invoice at the end of a chain of records (the look at the chain's end, the record,
// the numbering, in one transaction) and checking a company's whole chain, over chains of a
// hundred and a thousand invoices, on a company file.
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"

#include <QCoreApplication>

#include "benchcompany.h"
#include "benchmain.h"

namespace {
InvoiceDocument draft(int n)
{
    InvoiceDocument d = InvoiceDrafts::blank(QDate::currentDate());
    d.header.customerCode = QStringLiteral("C1");
    d.header.customerName = QStringLiteral("Comunidad de propietarios Gran Vía 12");
    d.header.customerTaxCode = BenchCompanies::entityTaxCode('H', 2600001);
    d.header.customerAddress = QStringLiteral("Gran Vía 12, 26002 Logroño");
    d.header.title = QStringLiteral("Certificación %1").arg(n);
    for (int i = 1; i <= 8; ++i) {
        InvoiceLine l;
        l.description = QStringLiteral("Partida %1 de la certificación %2").arg(i).arg(n);
        l.quantity = 1.5 * i;
        l.unitPrice = 12.34 * i;
        d.lines.append(l);
    }
    return d;
}

// Issues `count` invoices; false when one is not issued.
bool issueMany(int count)
{
    for (int n = 1; n <= count; ++n) {
        InvoiceDocument d = draft(n);
        QString why;
        if (!InvoiceDAO::save(d, &why) || !InvoiceDAO::issue(d.header.id, &why)) {
            qWarning("invoice %d of the chain not issued: %s", n, qPrintable(why));
            return false;
        }
    }
    return true;
}

void BM_IssueAtTheEndOfAChain(benchmark::State &state)
{
    BenchCompanies::EmptyCompany company;
    if (!company.ok() || !issueMany(int(state.range(0)))) {
        state.SkipWithError("the chain could not be made");
        return;
    }
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        InvoiceDocument d = draft(++n);
        QString why;
        const bool saved = InvoiceDAO::save(d, &why);
        state.ResumeTiming();
        if (!saved || !InvoiceDAO::issue(d.header.id, &why)) {
            state.SkipWithError(qPrintable(why));
            return;
        }
    }
    // Every invoice issued went on the chain.
    const RecordDAO::Check check = RecordDAO::check();
    if (!check.whole || check.records != n)
        state.SkipWithError("the chain does not hold one record an invoice issued");
}
BENCHMARK(BM_IssueAtTheEndOfAChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CheckTheChain(benchmark::State &state)
{
    BenchCompanies::EmptyCompany company;
    if (!company.ok() || !issueMany(int(state.range(0)))) {
        state.SkipWithError("the chain could not be made");
        return;
    }
    const int issued = int(state.range(0));
    for (auto _ : state) {
        const RecordDAO::Check check = RecordDAO::check();
        // The whole chain walked: one record an invoice issued.
        if (!check.whole || check.records != issued) {
            state.SkipWithError(check.whole ? "the check did not walk every record"
                                            : qPrintable(check.text()));
            return;
        }
    }
}
BENCHMARK(BM_CheckTheChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
} // namespace

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
