import { useTheme } from "@/hooks/use-theme";
import { themeStore } from "@/lib/stores/theme";
import { Button } from "@/components/kit/Button";
import { Icon } from "@/components/kit/icons";
import { Tooltip } from "@/components/kit/Tooltip";

export function ThemeToggle() {
  const { theme } = useTheme();
  return (
    <Button isIconOnly size="sm" aria-label="Toggle theme" onClick={() => themeStore.toggleTheme()}>
      <Tooltip content="Toggle theme" aria-label="Toggle theme" placement="right">
        <Icon name={theme === "light" ? "moon" : "sun"} />
      </Tooltip>
    </Button>
  );
}
