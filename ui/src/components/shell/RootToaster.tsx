import { Toaster } from "sonner";
import { useTheme } from "@/hooks/use-theme";

export const TOAST_DURATION_MS = 2500;

/** The one host of the toast service; screens raise toasts with `toast.success` / `toast.error`. */
export function RootToaster() {
  const { theme } = useTheme();
  return <Toaster position="bottom-center" richColors theme={theme} duration={TOAST_DURATION_MS} />;
}
