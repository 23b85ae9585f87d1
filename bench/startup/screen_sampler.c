/* screen_sampler: starts a program and watches what its window shows on the X server.
 *
 *   screen_sampler [-d duration ms] [-i interval ms] [-b rrggbb] -- program [args...]
 *
 * From the moment the program is started it waits for the first top-level window of at least
 * 400 x 300 pixels to be mapped, then grabs that window's area of the screen every interval
 * (MIT-SHM when the server has it) until the duration has passed since the start, and ends the
 * program (SIGTERM, then SIGKILL after 2 s). Nothing of the program is instrumented: only the
 * screen is read, as a person would see it.
 *
 * Output on standard output, times in milliseconds since the program was started:
 *   mapped <t>
 *   frame <t> <content> <background> <light> <changed> <from_last> <touched>
 * one frame line per grab, where
 *   content    fraction of pixels that differ from the frame's top-left pixel (by more than 3
 *              in a channel): 0 for a window filled with one colour, whichever,
 *   background fraction of pixels of the background colour (-b, within 3 in each channel),
 *   light      fraction of pixels whose luma is above 150 (a light screen),
 *   changed    fraction of 16 x 16 cells whose mean colour moved by more than 6 since the grab
 *              before,
 *   from_last  the same against the last grab (how far this frame is from where it settles),
 *   touched    fraction of cells whose mean colour moved at all since the grab before (any
 *              repaint that changed a pixel, such as a blurred ring turning by a degree).
 * Pixels are read on a 4-pixel grid. Exit status 0, or 1 when no window was mapped.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kCell = 16, kStep = 4 };

typedef struct {
  double t;
  double content, background, light;
  unsigned char* cells; /* mean R, G, B per cell */
} Frame;

static double now_ms(const struct timespec* start) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (t.tv_sec - start->tv_sec) * 1e3 + (t.tv_nsec - start->tv_nsec) / 1e6;
}

// Direct reads for the usual 32-bit layout; XGetPixel costs a call per pixel.
static unsigned long pixel_at(XImage* image, int x, int y) {
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    const unsigned char* row =
        (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
    const unsigned char* p = row + (size_t)x * 4;
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16;
  }
  return XGetPixel(image, x, y);
}

static double cell_diff(const unsigned char* a, const unsigned char* b, int cells, int by) {
  int moved = 0;
  for (int i = 0; i < cells; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (abs((int)a[i * 3 + c] - (int)b[i * 3 + c]) > by) {
        ++moved;
        break;
      }
    }
  }
  return cells > 0 ? (double)moved / cells : 0;
}

static void usage(const char* self) {
  fprintf(stderr, "usage: %s [-d duration ms] [-i interval ms] [-b rrggbb] -- program [args...]\n",
          self);
  exit(2);
}

int main(int argc, char** argv) {
  double duration = 8000, interval = 10;
  unsigned background = 0x0f172a;
  int opt;
  while ((opt = getopt(argc, argv, "+d:i:b:")) != -1) {
    switch (opt) {
      case 'd':
        duration = atof(optarg);
        break;
      case 'i':
        interval = atof(optarg);
        break;
      case 'b':
        background = (unsigned)strtoul(optarg, NULL, 16);
        break;
      default:
        usage(argv[0]);
    }
  }
  if (optind >= argc) usage(argv[0]);
  const int bg[3] = {(int)(background >> 16) & 255, (int)(background >> 8) & 255,
                     (int)background & 255};

  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "screen_sampler: cannot open display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  /* Selected before the program starts, so its first map cannot be missed. */
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[optind], argv + optind);
    perror(argv[optind]);
    _exit(127);
  }

  Window window = 0;
  int wx = 0, wy = 0, ww = 0, wh = 0;
  double mapped = -1;
  XImage* image = NULL;
  XShmSegmentInfo shm;
  int use_shm = XShmQueryExtension(display);
  int cols = 0, rows = 0;
  size_t capacity = 0, count = 0;
  Frame* frames = NULL;
  int child_done = 0;

  struct timespec next = start;
  while (now_ms(&start) < duration) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || window != 0) continue;
      XWindowAttributes a;
      if (!XGetWindowAttributes(display, event.xmap.window, &a)) continue;
      if (a.width < 400 || a.height < 300 || a.override_redirect) continue;
      mapped = now_ms(&start);
      window = event.xmap.window;
      wx = a.x < 0 ? 0 : a.x;
      wy = a.y < 0 ? 0 : a.y;
      const int sw = DisplayWidth(display, DefaultScreen(display));
      const int sh = DisplayHeight(display, DefaultScreen(display));
      ww = (wx + a.width > sw ? sw - wx : a.width);
      wh = (wy + a.height > sh ? sh - wy : a.height);
      cols = ww / kCell;
      rows = wh / kCell;
      Visual* visual = DefaultVisual(display, DefaultScreen(display));
      const int depth = DefaultDepth(display, DefaultScreen(display));
      if (use_shm) {
        image = XShmCreateImage(display, visual, depth, ZPixmap, NULL, &shm, ww, wh);
        shm.shmid =
            shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
        shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
        shm.readOnly = False;
        XShmAttach(display, &shm);
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, NULL); /* gone once both sides detach */
      }
    }
    if (!child_done && waitpid(child, NULL, WNOHANG) == child) child_done = 1;

    if (window != 0) {
      const double t = now_ms(&start);
      XImage* grab = image;
      if (use_shm) {
        if (!XShmGetImage(display, root, image, wx, wy, AllPlanes)) grab = NULL;
      } else {
        grab = XGetImage(display, root, wx, wy, (unsigned)ww, (unsigned)wh, AllPlanes, ZPixmap);
      }
      if (grab != NULL) {
        if (count == capacity) {
          capacity = capacity ? capacity * 2 : 1024;
          frames = realloc(frames, capacity * sizeof *frames);
        }
        Frame* f = &frames[count++];
        f->t = t;
        f->cells = calloc((size_t)cols * rows * 3, 1);
        unsigned long samples = 0, content = 0, on_background = 0, light = 0;
        const int per_cell = (kCell / kStep) * (kCell / kStep);
        const unsigned long corner = pixel_at(grab, 0, 0);
        const int ref[3] = {(int)(corner >> 16) & 255, (int)(corner >> 8) & 255, (int)corner & 255};
        for (int cy = 0; cy < rows; ++cy) {
          for (int cx = 0; cx < cols; ++cx) {
            unsigned sum[3] = {0, 0, 0};
            for (int y = cy * kCell; y < (cy + 1) * kCell; y += kStep) {
              for (int x = cx * kCell; x < (cx + 1) * kCell; x += kStep) {
                const unsigned long p = pixel_at(grab, x, y);
                const int rgb[3] = {(int)(p >> 16) & 255, (int)(p >> 8) & 255, (int)p & 255};
                sum[0] += rgb[0];
                sum[1] += rgb[1];
                sum[2] += rgb[2];
                ++samples;
                if (abs(rgb[0] - ref[0]) > 3 || abs(rgb[1] - ref[1]) > 3 ||
                    abs(rgb[2] - ref[2]) > 3)
                  ++content;
                if (abs(rgb[0] - bg[0]) <= 3 && abs(rgb[1] - bg[1]) <= 3 &&
                    abs(rgb[2] - bg[2]) <= 3)
                  ++on_background;
                if (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] > 150) ++light;
              }
            }
            for (int c = 0; c < 3; ++c)
              f->cells[(cy * cols + cx) * 3 + c] = (unsigned char)(sum[c] / per_cell);
          }
        }
        f->content = samples ? (double)content / samples : 0;
        f->background = samples ? (double)on_background / samples : 0;
        f->light = samples ? (double)light / samples : 0;
        if (!use_shm) XDestroyImage(grab);
      }
    }

    next.tv_nsec += (long)(interval * 1e6);
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {
    }
  }

  if (!child_done) {
    kill(child, SIGTERM);
    for (int i = 0; i < 200 && waitpid(child, NULL, WNOHANG) != child; ++i) usleep(10000);
    if (waitpid(child, NULL, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, NULL, 0);
    }
  }

  if (window == 0) {
    fprintf(stderr, "screen_sampler: no window was mapped within %.0f ms\n", duration);
    return 1;
  }
  printf("mapped %.1f\n", mapped);
  const int cells = cols * rows;
  for (size_t i = 0; i < count; ++i) {
    const Frame* before = i > 0 ? &frames[i - 1] : &frames[i];
    const double changed = cell_diff(frames[i].cells, before->cells, cells, 6);
    const double touched = cell_diff(frames[i].cells, before->cells, cells, 0);
    const double from_last = cell_diff(frames[i].cells, frames[count - 1].cells, cells, 6);
    printf("frame %.1f %.5f %.5f %.5f %.5f %.5f %.5f\n", frames[i].t, frames[i].content,
           frames[i].background, frames[i].light, changed, from_last, touched);
  }
  return 0;
}
