// The controller window on GTK 3: the address, "Open Application Window" and "Save && Quit".
#include <string>

#include "host/launcher.h"
#include "host/stop_signal.h"

#ifdef RMD_HAVE_GTK
#include <gtk/gtk.h>

namespace rmd {

namespace {
struct ControllerState {
  std::string address;
  GtkWidget* window = nullptr;
};

gboolean QuitFromIdle(gpointer data) {
  auto* state = static_cast<ControllerState*>(data);
  // Destroying the window fires its destroy handler, which ends gtk_main.
  if (state->window) gtk_widget_destroy(state->window);
  return G_SOURCE_REMOVE;
}
}  // namespace

bool RunGtkControllerWindow(const std::string& title, const std::string& address, const std::string& iconPath,
                            StopSignal& stop) {
  // This fails when no display connection can be made, so the caller can fall back to the console
  // controller.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // state lives on this stack frame for the whole of gtk_main, and the click handler, the destroy
  // handler and the idle callback all get its address.
  ControllerState state{address, nullptr};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  state.window = window;
  gtk_window_set_title(GTK_WINDOW(window), (title + " — Engine Running").c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 190);
  gtk_window_move(GTK_WINDOW(window), 180, 180);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  if (!iconPath.empty()) gtk_window_set_icon_from_file(GTK_WINDOW(window), iconPath.c_str(), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 16);
  std::string text = title + " local database engine is active at " + address +
                     "\nKeep this window open while working, or install Microsoft Edge WebView2 Runtime for "
                     "native single-window mode.";
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  GtkWidget* open = gtk_button_new_with_label("Open Application Window");
  GtkWidget* quit = gtk_button_new_with_label("Save & Quit");
  gtk_box_pack_start(GTK_BOX(row), open, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), quit, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(open, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     OpenInBrowser(static_cast<ControllerState*>(data)->address);
                   }),
                   &state);
  // The swapped connect passes window instead of the button to gtk_widget_destroy, so Save & Quit
  // closes the whole window and ends in the destroy handler below.
  g_signal_connect_swapped(quit, "clicked", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // Clearing window keeps QuitFromIdle from destroying it a second time after
                     // the user has already closed it.
                     static_cast<ControllerState*>(data)->window = nullptr;
                     gtk_main_quit();
                   }),
                   &state);
  // Open is the default button, so Enter in the window opens the application.
  gtk_widget_set_can_default(open, TRUE);
  gtk_widget_grab_default(open);
  gtk_widget_show_all(window);
  // A stop may arrive on the signal thread, and g_idle_add hands it to the main loop, where the
  // window is destroyed. If the stop was already requested, the idle source is queued before
  // gtk_main starts, and gtk_main then quits at once.
  stop.OnStop([&state] { g_idle_add(QuitFromIdle, &state); });
  gtk_main();
  return true;
}

}  // namespace rmd

#else

namespace rmd {
// Without GTK this always reports failure, so the console controller is used.
bool RunGtkControllerWindow(const std::string&, const std::string&, const std::string&, StopSignal&) { return false; }
}  // namespace rmd

#endif
