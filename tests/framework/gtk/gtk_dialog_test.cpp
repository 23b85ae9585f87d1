// The open dialog's filters, through GTK's own matcher (no display needed): extensions match
// whatever their case, so camera files such as clip.MOV and IMG_1.JPG show.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "framework/gtk/gtk.dialog.h"

namespace framework::gtk {
namespace {

struct FilterCase {
  const char* extension;
  const char* name;
  bool shown;
};

TEST(DialogFilters, ExtensionsMatchWhateverTheirCase) {
  const FilterCase cases[] = {
      {"mov", "clip.MOV", true},    {"jpg", "IMG_1.JPG", true},     {"MOV", "clip.mov", true},
      {"mp4", "clip.Mp4", true},    {"mp4", "clip.mp4.txt", false}, {"mp4", "mp4", false},
      {"jpg", "IMG_1.JPEG", false}, {"tar.gz", "a.TAR.GZ", true},   {"*", "anything", true},
      {"jp?", "x.jpg", false},      {"jp?", "x.jp?", true},         {"[a]", "x.a", false},
  };
  for (const auto& c : cases) {
    GtkFileFilter* filter = gtk_file_filter_new();
    g_object_ref_sink(filter);
    gtk_file_filter_add_pattern(filter, extension_pattern(c.extension).c_str());
    GtkFileFilterInfo info{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, c.name, nullptr};
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) == TRUE, c.shown)
        << c.extension << " vs " << c.name;
    g_object_unref(filter);
  }
}

}  // namespace
}  // namespace framework::gtk
