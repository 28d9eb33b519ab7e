import './ToastStack.css';
import { useToastStore, type ToastType } from './toastStore';

const ICON_TEXT: Record<ToastType, string> = { success: 'OK', error: '!', info: 'i' };

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const remove = useToastStore((s) => s.remove);
  if (toasts.length === 0) return null;
  return (
    <div className="toast-stack" aria-live="polite">
      {toasts.map((item) => (
        <div key={item.id} className={`toast-card is-${item.type}`} role="status" onClick={() => remove(item.id)}>
          <span className="toast-icon" aria-hidden="true">
            {ICON_TEXT[item.type]}
          </span>
          <span className="toast-message">{item.message}</span>
        </div>
      ))}
    </div>
  );
}
