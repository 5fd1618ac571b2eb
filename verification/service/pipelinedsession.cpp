/*
 * Drives prepared look-ups over one lent libpq connection, which must already be in pipeline mode.
 * send() takes unsettled look-ups off the caller's queue and records them in m_out, and receive()
 * matches results to them purely by order, with m_next telling which piece comes next. A failure
 * only marks the session broken and leaves m_out as it is, so the caller must then call hand() to
 * recover those look-ups before destroying the session.
 */
#include "pipelinedsession.h"

#include "servicelog.h"

#include <libpq-fe.h>

namespace vellacor::verification {

void tryAgainOrFail(const std::shared_ptr<LookupPool::Job> &job, const QString &why, PipelinedSession::Queue &again)
{
    // A look-up settled meanwhile, such as one answered at its deadline and then cancelled, is
    // only logged, since nobody waits for a second try.
    if (job->settled())
        logLine(QByteArrayLiteral("consulta interrompida no prazo"));
    else if (job->tries < 2)
        again.push_back(job);
    else if (job->settle(std::nullopt, true))
        logLine(QStringLiteral("consulta falhou: %1").arg(why));
}

PipelinedSession::PipelinedSession(std::shared_ptr<LookupPool::Loan> loan, std::chrono::seconds deadline)
    : m_loan(std::move(loan)), m_pg(m_loan->connection()), m_deadline(deadline)
{
}

PipelinedSession::~PipelinedSession()
{
    m_loan->giveBack(m_failure, m_answeredAny);
}

int PipelinedSession::socket() const
{
    return PQsocket(m_pg);
}

QString PipelinedSession::lastError() const
{
    const QString why = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
    // Never empty, so the loan always gets a reason when the session broke.
    return why.isEmpty() ? QStringLiteral("a conexão com o banco de dados foi perdida") : why;
}

void PipelinedSession::fail(const QString &why)
{
    // The first reason is kept, as later errors tend to be consequences of it.
    if (!m_broken) {
        m_broken = true;
        m_failure = why;
    }
}

void PipelinedSession::send(Queue &waiting)
{
    const size_t before = m_out.size();
    while (!m_broken && !waiting.empty() && !full()) {
        std::shared_ptr<Job> job = std::move(waiting.front());
        waiting.pop_front();
        if (job->settled())
            continue;  // answered at its deadline while it waited
        const QByteArray code = job->code.toUtf8();
        const char *value = code.constData();
        if (!PQsendQueryPrepared(m_pg, LookupPool::preparedName(), 1, &value, nullptr, nullptr, 0)) {
            // Back at the front with its tries not yet raised, so the failed send costs it
            // nothing.
            waiting.push_front(std::move(job));
            fail(lastError());
            break;
        }
        ++job->tries;
        m_out.push_back({std::move(job), ++m_sent, false});
    }
    // Without a new look-up no sync point may go out: receive() expects one only after an entry
    // marked last.
    if (m_broken || m_out.size() == before)
        return;
    m_out.back().last = true;
    if (!PQpipelineSync(m_pg))
        fail(lastError());
    else
        flush();
}

void PipelinedSession::flush()
{
    const int left = PQflush(m_pg);
    if (left < 0)
        fail(lastError());
    // PQflush returns 1 while output remains, 0 once all is sent.
    m_wantsWrite = left == 1;
}

void PipelinedSession::answer(const std::shared_ptr<Job> &job, PGresult *r, Queue &again)
{
    switch (PQresultStatus(r)) {
    case PGRES_TUPLES_OK: {
        // Even an answer too late for its look-up shows that the database works.
        m_answeredAny = true;
        if (job->settled())
            return;
        // A result cut short never reads as complete: libpq reports it as an error.
        std::optional<FoundPrint> found;
        if (PQntuples(r) > 0)
            found = LookupPool::print(job->code, [r](int column) {
                return PQgetisnull(r, 0, column) ? QString() : QString::fromUtf8(PQgetvalue(r, 0, column));
            });
        // No rows settles as an answered look-up with nothing found, unlike a failure, which
        // passes true.
        job->settle(std::move(found), false);
        return;
    }
    case PGRES_PIPELINE_ABORTED:
        // Another look-up of its pipeline failed: this one goes again as it was.
        if (!job->settled()) {
            // Offsets the increment in send(). If A, B and C share a pipeline and B fails, B goes
            // again with 1 try spent and C with 0.
            --job->tries;
            again.push_back(job);
        }
        return;
    default: {
        QString why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        tryAgainOrFail(job, why.isEmpty() ? QStringLiteral("consulta interrompida") : why, again);
        return;
    }
    }
}

void PipelinedSession::receive(Queue &again)
{
    if (m_broken)
        return;
    if (!PQconsumeInput(m_pg)) {
        fail(lastError());
        return;
    }
    // Each look-up brings its result and the end of it; each pipeline, its
    // sync point after its last look-up.
    while ((!m_out.empty() || m_next == Next::Sync) && !PQisBusy(m_pg)) {
        // Does not block, since PQisBusy was false. For A and B in one pipeline the order is A's
        // result, null, B's result, null, sync.
        PGresult *r = PQgetResult(m_pg);
        switch (m_next) {
        case Next::Result:
            if (!r) {
                fail(lastError());
                return;
            }
            answer(m_out.front().job, r, again);
            m_next = Next::End;
            break;
        case Next::End: {
            if (r) {  // a look-up brings one result
                PQclear(r);
                fail(QStringLiteral("resposta inesperada do banco de dados"));
                return;
            }
            const bool last = m_out.front().last;
            m_out.pop_front();
            m_next = last ? Next::Sync : Next::Result;
            break;
        }
        case Next::Sync:
            if (!r || PQresultStatus(r) != PGRES_PIPELINE_SYNC) {
                PQclear(r);
                fail(lastError());
                return;
            }
            m_next = Next::Result;
            break;
        }
        PQclear(r);
    }
    // Checked after the loop, so results already received are answered first.
    if (PQstatus(m_pg) != CONNECTION_OK)
        fail(lastError());
}

PipelinedSession::Clock::time_point PipelinedSession::nextCheck() const
{
    if (m_out.empty())
        return Clock::time_point::max();
    // With a 5 s deadline, a cancel at second 12 sets the next check at second 17.
    return held() ? m_cancelledAt + m_deadline : m_out.front().job->deadline;
}

void PipelinedSession::checkDeadline(Clock::time_point now)
{
    if (m_broken || m_out.empty() || now < nextCheck())
        return;
    if (held()) {
        fail(QStringLiteral("o banco de dados não atendeu ao cancelamento da consulta em %1 s").arg(m_deadline.count()));
        logLine(QStringLiteral("banco de dados: %1; a sessão é aberta de novo").arg(m_failure));
        return;
    }
    // Once this number leaves the front of m_out, held() turns false by itself and the session is
    // usable again.
    m_cancelled = m_out.front().number;
    m_cancelledAt = now;
    m_loan->canceller().cancelAside();
}

void PipelinedSession::hand(Queue &again)
{
    for (const Sent &s : m_out)
        tryAgainOrFail(s.job, m_failure, again);
    m_out.clear();
}

} // namespace vellacor::verification
