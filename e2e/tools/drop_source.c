/* A window that offers the files named on its command line as a drag (text/uri-list), for the
 * drop tests. It prints "ready" once shown and "end <status>" when a drag ends:
 *   drop_source X Y FILE...    (a 240 x 160 window at X, Y; the pointer drags from anywhere in it)
 * Under Xvfb without a window manager the requested position is kept. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gchar** uris;

static void on_get(GtkWidget* w, GdkDragContext* ctx, GtkSelectionData* sel, guint info, guint time,
                   gpointer data) {
  (void)w, (void)ctx, (void)info, (void)time, (void)data;
  gtk_selection_data_set_uris(sel, uris);
}

static void on_end(GtkWidget* w, GdkDragContext* ctx, gpointer data) {
  (void)w, (void)data;
  printf("end %s\n", gdk_drag_drop_succeeded(ctx) ? "dropped" : "cancelled");
  fflush(stdout);
}

static gboolean on_failed(GtkWidget* w, GdkDragContext* ctx, GtkDragResult result, gpointer data) {
  (void)w, (void)ctx, (void)data;
  printf("failed %d\n", (int)result);
  fflush(stdout);
  return TRUE; /* no snap-back animation */
}

static void on_map(GtkWidget* w, gpointer data) {
  (void)w, (void)data;
  printf("ready\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s X Y FILE...\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  uris = g_new0(gchar*, argc - 2);
  for (int i = 3; i < argc; ++i) uris[i - 3] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drop-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
  g_signal_connect(window, "map", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
