/* bare_window: the yardstick of the start-up benchmark. A GTK 3 window of the application's
 * size holding one WebKitGTK view with a trivial page, the least any WebKitGTK program pays
 * before it shows content. The page is dark like the application's start page, so the
 * benchmark's sampler sees its first content the same way.
 *
 *   bare_window [URI]     the trivial page, or the page at URI (to try a page on its own)
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title>"
    "<style>body{background:#0f172a;color:#f8fafc;font:48px sans-serif;margin:0;"
    "display:flex;align-items:center;justify-content:center;height:100vh}</style></head>"
    "<body><h1>Hello</h1></body></html>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 992);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  const GdkRGBA background = {15 / 255.0, 23 / 255.0, 42 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  if (argc > 1) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  }
  gtk_main();
  return 0;
}
