#include "platform/positioning/GLibThread.h"

#include <glib.h>

namespace platform {

namespace {

gboolean runTask(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

} // namespace

GLibThread::GLibThread()
    : m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE))
{
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_context);
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
}

GLibThread::~GLibThread()
{
    quit();
    join();
    // Work handed over after the loop ended is dropped with the context.
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

void GLibThread::invoke(std::function<void()> task)
{
    // A source of our own rather than g_main_context_invoke, which would run the task
    // at once on a thread that owns the context, out of order.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runTask, new std::function<void()>(std::move(task)), dropTask);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

void GLibThread::quit()
{
    invoke([this] { g_main_loop_quit(m_loop); });
}

void GLibThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
