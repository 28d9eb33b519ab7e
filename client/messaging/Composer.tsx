import './Composer.css';
import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { describeError, type SendChannelMessageRequest } from '../foundation/api';
import { useCurrentUserId } from '../foundation/session/store';
import { useLocale } from '../foundation/i18n';
import { isMemberTimedOut } from '../foundation/permissions/permissions';
import { sendTyping } from '../foundation/hub';
import type { Member, Role, SlashCommand } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { emptyList, joinDraft, useChannelMessageStore, useComposerHandoff, useServerStore } from '../foundation/stores';
import { LinkPreviewCard } from './LinkPreviewCard';
import { decodeMentions } from './mentions';
import { executeChannelCommand, sendChannelMessage } from './actions';
import { applyCommand, commandSyntax, filterCommands, findCommandQuery, parseCommand, resolveCommand } from './slashCommands';
import { previewText } from './timelineRules';
import { createTypingThrottle } from './typingThrottle';
import { useLinkPreview } from './useLinkPreview';
import { AttachmentUploadError, uploadComposerAttachments } from './attachments/actions';
import { AttachButton, ComposerAttachments } from './attachments/ComposerAttachments';
import type { AttachmentList } from './attachments/useAttachmentList';
import { isTransferCancelled } from '../foundation/host/transfers';
import { useMentionEditor } from './useMentionEditor';
import { MentionPopover } from './MentionPopover';
import { useAutoGrow } from './useAutoGrow';

export interface ComposerProps {
  serverId: string;
  channelId: string;
  channelName: string;
  /** The channel panel's attachment list. */
  attachmentList: AttachmentList;
}


/** Whether the user's timeout is running; turns false by itself when it ends. */
function useTimedOut(until: string | null): boolean {
  const [, setTick] = useState(0);
  const timedOut = isMemberTimedOut({ timedOutUntil: until });
  useEffect(() => {
    if (!timedOut || !until) return undefined;
    // Timers take at most about 24.8 days; a later end is checked again then.
    const wait = Math.min(Date.parse(until) - Date.now() + 50, 2_000_000_000);
    const timer = window.setTimeout(() => setTick((n) => n + 1), Math.max(wait, 0));
    return () => window.clearTimeout(timer);
  }, [timedOut, until]);
  return timedOut;
}

export function Composer({ serverId, channelId, channelName, attachmentList }: ComposerProps) {
  const { t, locale } = useLocale();
  const selfId = useCurrentUserId();
  const members = useServerStore((s) => s.members[serverId] ?? emptyList<Member>());
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const commands = useServerStore((s) => s.commands[serverId] ?? emptyList<SlashCommand>());
  const replyTarget = useChannelMessageStore((s) => s.replyTargets[channelId] ?? null);
  const timedOutUntil = useServerStore((s) => (selfId ? s.members[serverId]?.find((m) => m.userId === selfId)?.timedOutUntil : null) ?? null);
  const timedOut = useTimedOut(timedOutUntil);
  const editor = useMentionEditor({ initialContent: '', members, roles, currentUserId: selfId });
  const [sending, setSending] = useState(0);
  const [pickedCommandId, setPickedCommandId] = useState<string | null>(null);
  const [commandIndex, setCommandIndex] = useState(0);
  const uploads = useRef<AbortController | null>(null);

  // Typing announcements, at most one per 2 s, always for the channel on screen.
  const channelRef = useRef(channelId);
  channelRef.current = channelId;
  const throttle = useMemo(() => createTypingThrottle(() => void sendTyping(channelRef.current)), []);
  useEffect(() => () => throttle.dispose(), [throttle]);

  // Text of an edit whose message was deleted meanwhile joins the draft instead of being lost.
  const handoff = useComposerHandoff((s) => s.pending[channelId]);
  useEffect(() => {
    if (handoff === undefined) return;
    const moved = useComposerHandoff.getState().take(channelId);
    if (moved) editor.resetDraft(joinDraft(editor.encodedValue, moved));
    // Runs for a new handoff only; the draft it joins is the one on screen then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [handoff, channelId]);

  // Leaving a channel drops its reply target; the typed text stays.
  useEffect(() => () => useChannelMessageStore.getState().clearReplyTarget(channelId), [channelId]);

  const parsed = useMemo(() => parseCommand(editor.value), [editor.value]);
  const resolution = useMemo(() => resolveCommand(parsed, commands, pickedCommandId), [parsed, commands, pickedCommandId]);
  useEffect(() => {
    const picked = pickedCommandId ? commands.find((c) => c.id === pickedCommandId) : null;
    if (pickedCommandId && (!picked || !parsed.name || picked.name.toLowerCase() !== parsed.name)) setPickedCommandId(null);
  }, [pickedCommandId, commands, parsed.name]);

  const commandQuery = useMemo(() => findCommandQuery(editor.value, editor.selectionStart), [editor.value, editor.selectionStart]);
  const commandEntries = useMemo(
    () => (commandQuery ? filterCommands(commands, commandQuery.query, locale) : emptyList<SlashCommand>()),
    [commandQuery, commands, locale],
  );
  const activeCommandIndex = commandEntries.length === 0 ? 0 : Math.min(commandIndex, commandEntries.length - 1);
  useEffect(() => {
    if (activeCommandIndex !== commandIndex) setCommandIndex(activeCommandIndex);
  }, [activeCommandIndex, commandIndex]);

  const linkPreview = useLinkPreview(editor.value, parsed.slashMode);

  useAutoGrow(editor.inputRef, editor.value);

  const focusLater = useCallback(() => {
    requestAnimationFrame(() => editor.inputRef.current?.focus());
  }, [editor.inputRef]);

  // The input is disabled while sending and a disabled input drops the focus, so the focus
  // comes back once the finished send has re-enabled it.
  const refocusAfterSend = useRef(false);
  const busy = sending > 0;
  useEffect(() => {
    if (busy || !refocusAfterSend.current) return;
    refocusAfterSend.current = false;
    focusLater();
  }, [busy, focusLater]);

  const pickCommand = (command: SlashCommand) => {
    if (!commandQuery) return;
    const next = applyCommand(editor.value, commandQuery, command);
    editor.setDraftValue(next.text, next.caret);
    setPickedCommandId(command.id);
    setCommandIndex(0);
    editor.focusAt(next.caret);
  };

  const submit = async () => {
    const text = editor.value.trim();
    const encoded = editor.encodedValue.trim();
    const list = attachmentList;
    if (sending > 0 || (text === '' && !list.hasAttachments)) return;
    const { resolved, exactMatches } = resolution;
    if (parsed.slashMode && exactMatches.length > 1 && !resolved) {
      toast.error(t('chat.command.ambiguous'));
      return;
    }
    if (parsed.slashMode && resolved && (replyTarget || list.hasAttachments)) {
      toast.error(t('chat.command.attachmentsUnsupported'));
      return;
    }
    setSending((n) => n + 1);
    list.setSending(true);
    const targetChannel = channelId;
    const controller = new AbortController();
    uploads.current = controller;
    try {
      if (parsed.slashMode && resolved) {
        await executeChannelCommand(targetChannel, { commandId: resolved.id, rawInput: text });
      } else {
        const attachments = list.hasAttachments
          ? await uploadComposerAttachments(targetChannel, list.attachments, list.patchAttachment, controller.signal)
          : [];
        const body: SendChannelMessageRequest = { content: encoded, replyToMessageId: replyTarget?.id ?? null, attachments };
        if (linkPreview.preview && !linkPreview.isSuppressed) body.linkPreview = linkPreview.preview;
        if (linkPreview.isSuppressed) body.suppressLinkPreview = true;
        await sendChannelMessage(targetChannel, body);
      }
      editor.resetComposer('');
      setPickedCommandId(null);
      useChannelMessageStore.getState().clearReplyTarget(targetChannel);
      list.clearAttachments();
    } catch (error) {
      // The draft was never cleared: text, mentions, the reply target and the listed files stay for another try.
      if (isTransferCancelled(error)) return;
      if (error instanceof AttachmentUploadError) toast.error(error.message);
      else toast.error(describeError(error, 'chat.sendFailed'));
    } finally {
      uploads.current = null;
      list.setSending(false);
      refocusAfterSend.current = true;
      setSending((n) => Math.max(0, n - 1));
    }
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    editor.handleChange(event);
    throttle.changed(event.currentTarget.value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (commandEntries.length > 0 && !event.nativeEvent.isComposing) {
      const n = commandEntries.length;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setCommandIndex((i) => (((i + step) % n) + n) % n);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        const command = commandEntries[activeCommandIndex];
        if (command) {
          event.preventDefault();
          pickCommand(command);
          return;
        }
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        editor.setDraftValue(editor.value, null);
        return;
      }
    }
    editor.handleKeyDown(event, { onSubmit: () => void submit() });
  };

  const replyPreview = (() => {
    if (!replyTarget) return '';
    if (replyTarget.isDeleted) return t('chat.deletedMessage');
    const content = decodeMentions(replyTarget.content, members, roles, locale).text.trim();
    if (content) return previewText(content, 80);
    const files = replyTarget.attachments;
    if (files.length === 0) return '';
    if (files.length === 1) return previewText(files[0].fileName, 80);
    return t('chat.replyAttachments', { count: files.length });
  })();

  const showCard = (linkPreview.loading || !!linkPreview.preview) && !linkPreview.isSuppressed;
  const resolved = resolution.resolved;

  return (
    <div className="composer">
      {commandEntries.length > 0 ? (
        <div className="slash-suggestions" role="listbox" aria-label={t('chat.slashSuggestions.aria')}>
          <div className="slash-suggestions-title">{t('chat.slashSuggestions.title')}</div>
          {commandEntries.map((command, index) => (
            <button
              key={command.id}
              type="button"
              role="option"
              aria-selected={index === activeCommandIndex}
              className={index === activeCommandIndex ? 'slash-suggestion is-active' : 'slash-suggestion'}
              onMouseDown={(event) => {
                event.preventDefault();
                pickCommand(command);
              }}
              onMouseEnter={() => setCommandIndex(index)}
            >
              <span className="slash-suggestion-badge">
                {command.botAvatarUrl ? <img src={command.botAvatarUrl} alt="" /> : (Array.from(command.name)[0] ?? '/').toLocaleUpperCase()}
              </span>
              <span className="slash-suggestion-copy">
                <span className="slash-suggestion-line">
                  <strong>/{command.name}</strong>
                  <span className="slash-suggestion-bot">{command.botDisplayName}</span>
                </span>
                <code className="slash-suggestion-syntax">{commandSyntax(command)}</code>
                {command.description ? <span className="slash-suggestion-description">{command.description}</span> : null}
              </span>
            </button>
          ))}
        </div>
      ) : null}
      <MentionPopover editor={editor} />
      {resolved ? (
        <div className="composer-command-bar">
          <span className="composer-command-bot">{resolved.botDisplayName}</span>
          <code className="composer-command-syntax">{commandSyntax(resolved)}</code>
          {resolved.description ? <span className="composer-command-description">{resolved.description}</span> : null}
        </div>
      ) : null}
      {replyTarget ? (
        <div className="composer-reply-bar">
          <span className="composer-reply-label">{t('chat.replying')}</span>
          <strong className="composer-reply-author">{replyTarget.authorDisplayName}</strong>
          <span className="composer-reply-preview">{replyPreview}</span>
          <button
            type="button"
            className="composer-reply-clear"
            aria-label={t('chat.clearReply')}
            title={t('chat.clearReply')}
            onClick={() => useChannelMessageStore.getState().clearReplyTarget(channelId)}
          >
            ×
          </button>
        </div>
      ) : null}
      {showCard ? (
        <LinkPreviewCard
          preview={linkPreview.preview}
          fallbackUrl={linkPreview.url}
          loading={linkPreview.loading}
          dismissible
          onDismiss={linkPreview.dismissPreview}
          className="is-composer-preview"
        />
      ) : null}
      <ComposerAttachments list={attachmentList} sending={busy} onCancel={() => uploads.current?.abort()} />
      <div className="composer-box">
        <AttachButton list={attachmentList} disabled={busy} />
        <textarea
          ref={editor.inputRef}
          className="composer-input"
          rows={1}
          value={editor.value}
          placeholder={timedOut ? t('errors.api.messages.send_blocked') : t('chat.placeholder', { channel: channelName })}
          aria-label={t('chat.placeholder', { channel: channelName })}
          disabled={busy || timedOut}
          data-timed-out={timedOut || undefined}
          onChange={onChange}
          onSelect={editor.handleSelect}
          onClick={editor.handleSelect}
          onKeyDown={onKeyDown}
        />
        <div className="composer-tools">
          <button
            type="button"
            className="composer-send"
            aria-label={busy ? t('chat.sending') : t('chat.send')}
            title={busy ? t('chat.sending') : t('chat.send')}
            disabled={busy || (editor.value.trim() === '' && !attachmentList.hasAttachments)}
            onClick={() => void submit()}
          >
            <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
              <path d="M4 12 20 4l-6 16-3-7-7-1z" />
            </svg>
          </button>
        </div>
      </div>
    </div>
  );
}
