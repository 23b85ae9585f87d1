import { Select, type SelectItem } from "@/components/kit/Select";
import { Switch } from "@/components/kit/Switch";
import { Reveal } from "./Reveal";
import { jobConfig, useVideoJob } from "./use-video-job";

const rates = ["24", "25", "30", "50", "60"];
const rateItems: SelectItem[] = rates.map((rate) => ({ key: rate, label: rate }));

/**
 * The FPS switch and the rate select. The select shows only a chosen rate, which is what is sent:
 * the source's rate is rounded up (29.97 reads 30), so showing it as chosen would promise a rate
 * that no request carries, and choosing the item shown would change nothing.
 */
export function FpsControl() {
  const { job, isLocked } = useVideoJob();
  const isEnabled = job.config.shouldEnableCustomFPS === true;
  const shown = job.config.customFPS;
  return (
    <div className="flex flex-col gap-3">
      <Switch
        isSelected={isEnabled}
        onValueChange={(on) => {
          jobConfig().shouldEnableCustomFPS = on;
        }}
        isDisabled={isLocked}
      >
        FPS
      </Switch>
      <Reveal show={isEnabled}>
        <Select
          label="Frames Per Second:"
          items={rateItems}
          selectedKey={shown === undefined ? null : String(shown)}
          onSelectionChange={(key) => {
            jobConfig().customFPS = Number(key);
          }}
          isDisabled={isLocked}
        />
      </Reveal>
    </div>
  );
}
