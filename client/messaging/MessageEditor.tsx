import { useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import { useLocale } from '../foundation/i18n';
import type { ChannelMessage, ConversationMessage, Member, Role } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import { emptyList, useServerStore } from '../foundation/stores';
import { MentionPopover } from './MentionPopover';
import { useAutoGrow } from './useAutoGrow';
import { saveMessageEdit, type AnyMessage } from './messageActions';
import { useMessageEditState } from './rowExtensions';
import { useMentionEditor } from './useMentionEditor';

/** The message's text as a multi-line input with mentions; Enter saves, Escape cancels. */
export function MessageEditor({ message, serverId }: { message: AnyMessage; serverId: string | null }) {
  const { t } = useLocale();
  const selfId = useCurrentUserId();
  const members = useServerStore((s) => (serverId ? s.members[serverId] : undefined) ?? emptyList<Member>());
  const roles = useServerStore((s) => (serverId ? s.roles[serverId] : undefined) ?? emptyList<Role>());
  // A row drawn again (scrolled away and back) resumes the draft; a live edit of the stored text
  // does not overwrite what is being typed.
  const [initial] = useState(() => useMessageEditState.getState().draft ?? message.content);
  const editor = useMentionEditor({ initialContent: initial, members, roles, currentUserId: selfId });
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    useMessageEditState.getState().setDraft(editor.encodedValue);
  }, [editor.encodedValue]);

  useLayoutEffect(() => {
    editor.focusAt(editor.value.length);
    // Focus once, when the edit starts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useAutoGrow(editor.inputRef, editor.value);

  const save = async () => {
    if (saving) return;
    setSaving(true);
    const done = await saveMessageEdit(message, editor.encodedValue);
    setSaving(false);
    if (done) useMessageEditState.getState().endEdit();
  };
  const cancel = () => {
    editor.resetDraft(message.content);
    useMessageEditState.getState().endEdit();
  };

  return (
    <div className="message-editor">
      <MentionPopover editor={editor} />
      <textarea
        ref={editor.inputRef}
        className="message-editor-input"
        rows={1}
        value={editor.value}
        aria-label={t('chat.action.edit')}
        readOnly={saving}
        onChange={editor.handleChange}
        onSelect={editor.handleSelect}
        onClick={editor.handleSelect}
        onKeyDown={(event) => editor.handleKeyDown(event, { onSubmit: () => void save(), onCancel: cancel })}
      />
      <p className="message-editor-hint">{t('chat.editHint')}</p>
    </div>
  );
}

/** The channel row's editor slot. */
export function ChannelMessageEditor({ message, serverId }: { message: ChannelMessage; serverId: string }) {
  return <MessageEditor message={message} serverId={serverId || null} />;
}

/** A conversation message's text, or the editor in its place while it is edited. */
export function ConversationMessageEditor({ message, children }: { message: ConversationMessage; children: ReactNode }) {
  const editing = useMessageEditState((s) => s.editingMessageId === message.id);
  return editing ? <MessageEditor message={message} serverId={null} /> : <>{children}</>;
}
