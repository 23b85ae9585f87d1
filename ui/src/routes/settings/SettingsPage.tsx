import { Info, Monitor, ShieldCheck } from "lucide-react";
import type { ReactNode } from "react";
import { PageHeading } from "@/components/page/PageHeading";
import { PageLayout } from "@/components/shell/PageLayout";
import { ThemeToggle } from "@/components/shell/ThemeToggle";
import { APP_NAME, APP_VERSION } from "@/lib/app-info";
import { ClearCacheButton } from "./ClearCacheButton";
import { CompressionDefaultsSection } from "./CompressionDefaultsSection";
import { SettingsSection } from "./SettingsSection";

function SettingRow({
  title,
  text,
  className,
  children,
}: {
  title: string;
  text: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <p className={className ?? "text-sm font-medium"}>{title}</p>
        <p className="text-sm text-slate-500 dark:text-slate-400">{text}</p>
      </div>
      {children}
    </div>
  );
}

export function SettingsPage() {
  return (
    <PageLayout>
      <div className="mx-auto flex w-full max-w-[42rem] flex-col gap-6 pb-6">
        <div>
          <PageHeading title="Settings" description="Manage your application preferences" />
        </div>

        <SettingsSection
          title="Appearance"
          badge={<Monitor aria-hidden="true" style={{ width: 18, height: 18 }} />}
          tint="bg-blue-500/15 text-blue-600 dark:text-blue-400"
        >
          <SettingRow title="Theme Preference" text="Toggle between light and dark mode">
            <ThemeToggle />
          </SettingRow>
        </SettingsSection>

        <CompressionDefaultsSection />

        <SettingsSection
          title="System"
          badge={<ShieldCheck aria-hidden="true" style={{ width: 18, height: 18 }} />}
          tint="bg-rose-500/15 text-rose-600 dark:text-rose-400"
        >
          <SettingRow
            title="Clear Cache"
            text="Remove temporary files and free up space"
            className="text-sm font-medium text-[#c20e4d] dark:text-[#f54180]"
          >
            <ClearCacheButton />
          </SettingRow>
        </SettingsSection>

        <SettingsSection
          title="About"
          badge={<Info aria-hidden="true" style={{ width: 18, height: 18 }} />}
          tint="bg-slate-500/15 text-slate-600 dark:text-slate-300"
        >
          <div className="flex items-center gap-4">
            <img src="/logo.png" alt="" width={40} height={40} className="h-10 w-10 rounded-lg" />
            <div>
              <p className="font-semibold">{APP_NAME}</p>
              <p className="text-sm text-slate-500 dark:text-slate-400">Version {APP_VERSION}</p>
            </div>
          </div>
        </SettingsSection>
      </div>
    </PageLayout>
  );
}
